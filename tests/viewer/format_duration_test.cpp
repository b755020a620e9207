// formatDuration: every row of the duration table, with and without years.
#include <gtest/gtest.h>

#include "format_duration.h"

namespace {
struct DurationCase {
    int seconds;
    const char *withoutYears;
    const char *withYears;
};

const int day = 86400;
// The rows show each year as 365 days and 6 hours: year reads "365d 06h 00m" without years and "1y
// 0d 06h 00m" with them.
const int year = 31557600;  // 365.25 days

// The rows cover zero, whole days plus an hour, a minute and a second, counts around one and two
// years, negative counts (where each non-zero field carries its own minus), under a minute in
// either sign (shown as zero), and both ends of int.
const DurationCase cases[] = {
    {0, "0d 00h 00m", "0y 0d 00h 00m"},
    {day + 3600 + 60 + 1, "1d 01h 01m", "0y 1d 01h 01m"},
    {365 * day, "365d 00h 00m", "0y 0d 00h 00m"},
    {year, "365d 06h 00m", "1y 0d 06h 00m"},
    {366 * day, "366d 00h 00m", "1y 1d 00h 00m"},
    {2 * year, "730d 12h 00m", "2y 0d 12h 00m"},
    {-60, "0d 00h -1m", "0y 0d 00h -1m"},
    {-(day + 3600 + 60 + 1), "-1d -1h -1m", "0y -1d -1h -1m"},
    {59, "0d 00h 00m", "0y 0d 00h 00m"},
    {-59, "0d 00h 00m", "0y 0d 00h 00m"},
    {2147483647, "24855d 03h 14m", "68y 35d 03h 14m"},
    {-2147483647 - 1, "-24855d -3h -14m", "-68y -35d -3h -14m"},
};
}  // namespace

TEST(FormatDuration, EveryRowOfTheTable)
{
    for (const DurationCase &c : cases) {
        // The loop runs every row in one test, so the trace names the failing row by its seconds
        // value.
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatDuration(c.seconds, 0), c.withoutYears);
        EXPECT_EQ(formatDuration(c.seconds, 1), c.withYears);
    }
}
