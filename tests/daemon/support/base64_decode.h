// Base64 decoding for the tests and the report listener: the daemon only
// encodes, so its reports are read back with this independent decoder.
#pragma once

#include <string>

// Decodes RFC 4648 Base64 with padding; returns false on any other character
// or a length that is not a multiple of four.
bool base64_decode(const std::string &text, std::string *out);
