// Formatting of durations and UTC times.
#include "render/time_texts.h"

#include <cstdio>
#include <ctime>

namespace quintara {
namespace {

// Any failure, from gmtime_r or from strftime writing nothing into the 64 bytes, yields "?" rather
// than a partial or empty text.
std::string utc_text(int64_t epoch_seconds, const char *format) {
  std::time_t time = static_cast<std::time_t>(epoch_seconds);
  std::tm parts{};
  char text[64];
  if (gmtime_r(&time, &parts) == nullptr || std::strftime(text, sizeof text, format, &parts) == 0) return "?";
  return text;
}

}  // namespace

// Seconds under a minute are dropped, and negative input reads "0d 00h 00m". For 273900 seconds:
// 273900 / 86400 = 3 days, 76 % 24 = 4 hours and 4565 % 60 = 5 minutes, giving "3d 04h 05m".
std::string duration_text(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%lldd %02lldh %02lldm", static_cast<long long>(seconds / 86400),
                static_cast<long long>(seconds / 3600 % 24), static_cast<long long>(seconds / 60 % 60));
  return text;
}

std::string utc_minute_text(int64_t epoch_seconds) { return utc_text(epoch_seconds, "%Y-%m-%d %H:%M"); }

std::string utc_date_text(int64_t epoch_seconds) { return utc_text(epoch_seconds, "%Y-%m-%d"); }

std::string utc_rfc3339_text(int64_t epoch_seconds) { return utc_text(epoch_seconds, "%Y-%m-%dT%H:%M:%SZ"); }

}  // namespace quintara
