// HTTP dates by their bytes, written and read without the locale.
#include "protocol/http_date.h"

#include "protocol/text_scan.h"

#include <cstdio>
#include <ctime>

namespace quintara {
namespace {

constexpr const char *kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A number of exactly `digits` digits in min..max, taken from `text`.
std::optional<int64_t> take_digits(std::string_view &text, size_t digits, int64_t min, int64_t max) {
  if (text.size() < digits) return std::nullopt;
  for (size_t i = 0; i < digits; ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  std::optional<int64_t> number = parse_decimal(text.substr(0, digits), min, max);
  if (number) text.remove_prefix(digits);
  return number;
}

}  // namespace

std::string http_date(int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday], parts.tm_mday,
                kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

std::optional<int64_t> parse_http_date(std::string_view text) {
  std::tm parts{};
  int day_of_week = -1;
  for (int i = 0; i < 7; ++i)
    if (take_prefix(text, kDays[i])) day_of_week = i;
  if (day_of_week < 0 || !take_prefix(text, ", ")) return std::nullopt;
  std::optional<int64_t> day = take_digits(text, 2, 1, 31);
  if (!day || !take_prefix(text, " ")) return std::nullopt;
  parts.tm_mon = -1;
  for (int i = 0; i < 12; ++i)
    if (take_prefix(text, kMonths[i])) parts.tm_mon = i;
  if (parts.tm_mon < 0 || !take_prefix(text, " ")) return std::nullopt;
  std::optional<int64_t> year = take_digits(text, 4, 1900, 9999);
  if (!year || !take_prefix(text, " ")) return std::nullopt;
  std::optional<int64_t> hour = take_digits(text, 2, 0, 23);
  if (!hour || !take_prefix(text, ":")) return std::nullopt;
  std::optional<int64_t> minute = take_digits(text, 2, 0, 59);
  if (!minute || !take_prefix(text, ":")) return std::nullopt;
  std::optional<int64_t> second = take_digits(text, 2, 0, 60);
  if (!second || text != " GMT") return std::nullopt;
  parts.tm_mday = static_cast<int>(*day);
  parts.tm_year = static_cast<int>(*year - 1900);
  parts.tm_hour = static_cast<int>(*hour);
  parts.tm_min = static_cast<int>(*minute);
  parts.tm_sec = static_cast<int>(*second);
  return static_cast<int64_t>(timegm(&parts));
}

}  // namespace quintara
