// Decimal numbers and prefixes, read without strtol: no locale, no errno, no
// blanks skipped, and a range check that cannot overflow.
#include "protocol/text_scan.h"

#include <climits>

namespace quintara {

bool take_prefix(std::string_view &text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

std::optional<int64_t> take_decimal(std::string_view &text, int64_t min, int64_t max) {
  size_t at = 0;
  bool negative = min < 0 && at < text.size() && text[at] == '-';
  if (negative) ++at;
  // The largest magnitude the sign allows, as unsigned so that -INT64_MIN fits.
  uint64_t limit = negative ? uint64_t{0} - static_cast<uint64_t>(min) : max < 0 ? 0 : static_cast<uint64_t>(max);
  size_t first_digit = at;
  uint64_t magnitude = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    uint64_t digit = static_cast<uint64_t>(text[at] - '0');
    if (magnitude > limit / 10 || (magnitude == limit / 10 && digit > limit % 10)) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (at == first_digit) return std::nullopt;
  int64_t value = negative ? static_cast<int64_t>(uint64_t{0} - magnitude) : static_cast<int64_t>(magnitude);
  if (value < min || value > max) return std::nullopt;
  text.remove_prefix(at);
  return value;
}

std::optional<int64_t> parse_decimal(std::string_view text, int64_t min, int64_t max) {
  std::optional<int64_t> value = take_decimal(text, min, max);
  if (!text.empty()) return std::nullopt;
  return value;
}

std::optional<int32_t> parse_int32(std::string_view text) {
  std::optional<int64_t> value = parse_decimal(text, INT32_MIN, INT32_MAX);
  if (!value) return std::nullopt;
  return static_cast<int32_t>(*value);
}

}  // namespace quintara
