// Small text helpers of the daemon: bounded copies, number conversion, case.
#pragma once

#include <stddef.h>

// Copies src into dst of the given size, cut to size - 1 characters and always terminated.
void text_copy(char *dst, size_t size, const char *src);

// Reads a decimal integer from the start of text: leading white space, an
// optional sign, the digits; the rest is ignored. No digits give 0, and a
// number beyond the 32-bit range is held at its nearest end.
int text_to_int(const char *text);

// Turns every ASCII letter of text into upper case.
void text_to_upper(char *text);

// Replaces every control character of text (bytes below 0x20, and DEL) by
// standin. Bytes from 0x80 up are left alone: they may be UTF-8.
void text_replace_controls(char *text, char standin);
