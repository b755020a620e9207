// HTTP's dates (Last-Modified, If-Modified-Since) in their one preferred
// form, "Sun, 06 Nov 1994 08:49:37 GMT".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quintara {

// The date of `seconds` since the epoch.
std::string http_date(int64_t seconds);

// The seconds since the epoch a date in that form names; none for any other
// text, which a conditional request then ignores.
std::optional<int64_t> parse_http_date(std::string_view text);

}  // namespace quintara
