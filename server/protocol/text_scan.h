// Reading numbers and fixed prefixes out of text from outside: the one way
// the server and the fleet read a number, whether in a report, a request
// target, a command line, the groups file or a reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quintara {

// When `text` starts with `prefix`, removes it and says so.
bool take_prefix(std::string_view &text, std::string_view prefix);

// The decimal number at the start of `text`, as many digits as there are,
// when it lies in min..max; it is then removed from `text`. A '-' is read only
// where negative numbers are allowed (min < 0), never a '+' or blanks, so a
// number has one spelling apart from leading zeros. No digits, or a number out
// of range, gives none and leaves `text` as it was.
std::optional<int64_t> take_decimal(std::string_view &text, int64_t min, int64_t max);

// The hexadecimal number (either case) at the start of `text`, up to `max`,
// then removed from `text`: a chunk size of HTTP's chunked coding.
std::optional<uint64_t> take_hex(std::string_view &text, uint64_t max);

// `text` as a whole is one decimal number in min..max.
std::optional<int64_t> parse_decimal(std::string_view text, int64_t min, int64_t max);

// A number that fits in 32 bits, negative ones too: group numbers.
std::optional<int32_t> parse_int32(std::string_view text);

}  // namespace quintara
