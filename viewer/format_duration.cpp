// formatDuration: the days, hours and minutes (and years) of a number of seconds.
#include "format_duration.h"

namespace {
const int secondsPerMinute = 60;
const int secondsPerHour = 3600;
const int secondsPerDay = 86400;
const int secondsPerYear = 31557600;  // 365.25 days
}  // namespace

eString formatDuration(int seconds, int showYears)
{
    int minutes = (seconds / secondsPerMinute) % 60;
    int hours = (seconds / secondsPerHour) % 24;
    int days = seconds / secondsPerDay;
    eString text;
    if (showYears) {
        int years = seconds / secondsPerYear;
        int dayOfYear = days % 365;
        text.sprintf("%dy %dd %02dh %02dm", years, dayOfYear, hours, minutes);
    } else {
        text.sprintf("%dd %02dh %02dm", days, hours, minutes);
    }
    return text;
}
