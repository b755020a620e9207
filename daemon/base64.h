// Base64 of RFC 4648 (standard alphabet, '=' padding), as the report's query is sent.
#pragma once

#include <stddef.h>

// Encodes the terminated text into out (out_size bytes, at least 5). Before
// each group of three input bytes it checks that four characters and the
// terminator still fit; if not it stops there. out is always terminated.
// Returns 1 when the whole text was encoded, 0 when it stopped early.
int base64_encode(const char *text, char *out, size_t out_size);
