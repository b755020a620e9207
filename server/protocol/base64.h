// Base64 of RFC 4648 (standard alphabet, '=' padding): the encoding of the
// report query on the wire.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quintara {

std::string base64_encode(std::string_view bytes);

// Strict decoding: a length that is a multiple of four, only alphabet
// characters, '=' only as one or two trailing pad characters. Anything else
// gives no result, so a damaged report is refused instead of half-read.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace quintara
