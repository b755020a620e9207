// Numbers and prefixes, read without strtol: no locale, no errno, no blanks
// skipped, and a range check that cannot overflow.
#include "protocol/text_scan.h"

#include <climits>

namespace quintara {
namespace {

// The value of `c` as a digit in `base` (10 or 16), or -1.
int digit_value(char c, int base) {
  int value = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
  return value < base ? value : -1;
}

// The digits in `base` at the start of `text` as a number up to `limit`,
// then removed from `text`. None, and `text` as it was, when there are no
// digits or the number is larger.
std::optional<uint64_t> take_digits(std::string_view &text, int base, uint64_t limit) {
  const auto radix = static_cast<uint64_t>(base);
  uint64_t magnitude = 0;
  size_t length = 0;
  for (int digit; length < text.size() && (digit = digit_value(text[length], base)) >= 0; ++length) {
    const auto unit = static_cast<uint64_t>(digit);
    if (magnitude > limit / radix || unit > limit - magnitude * radix) return std::nullopt;
    magnitude = magnitude * radix + unit;
  }
  if (length == 0) return std::nullopt;
  text.remove_prefix(length);
  return magnitude;
}

}  // namespace

bool take_prefix(std::string_view &text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

std::optional<int64_t> take_decimal(std::string_view &text, int64_t min, int64_t max) {
  std::string_view rest = text;
  bool negative = min < 0 && take_prefix(rest, "-");
  // The largest magnitude the sign allows, unsigned so that -INT64_MIN fits.
  uint64_t limit = negative ? uint64_t{0} - static_cast<uint64_t>(min) : max < 0 ? 0 : static_cast<uint64_t>(max);
  std::optional<uint64_t> magnitude = take_digits(rest, 10, limit);
  if (!magnitude) return std::nullopt;
  int64_t value = negative ? static_cast<int64_t>(uint64_t{0} - *magnitude) : static_cast<int64_t>(*magnitude);
  if (value < min || value > max) return std::nullopt;
  text = rest;
  return value;
}

std::optional<uint64_t> take_hex(std::string_view &text, uint64_t max) { return take_digits(text, 16, max); }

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
