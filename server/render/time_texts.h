// Durations and moments as the pages show them.
#pragma once

#include <cstdint>
#include <string>

namespace quintara {

// "3d 04h 05m", as the viewer's ranking list shows an uptime.
std::string duration_text(int64_t seconds);

// "2024-01-05 13:20" in UTC: a page rendered on the server cannot know the
// reader's zone, so every page says UTC once and shows times in it.
std::string utc_minute_text(int64_t epoch_seconds);

// "2024-01-05" in UTC, for the time axis of a plot.
std::string utc_date_text(int64_t epoch_seconds);

// "2024-01-05T13:20:07Z", the UTC form of RFC 3339 that feeds carry.
std::string utc_rfc3339_text(int64_t epoch_seconds);

}  // namespace quintara
