// Base64 decoding for tests: the daemon only encodes, so its reports are
// read back with this decoder of its own.
#pragma once

#include <string>

namespace kit {

// Decodes RFC 4648 Base64 with padding; false on any other character or a
// length that is not a multiple of four.
bool base64Decode(const std::string &text, std::string *out);

}  // namespace kit
