// Small text helpers of the daemon: bounded copies, number conversion, case.
#include "text.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

void text_copy(char *dst, size_t size, const char *src)
{
	if (size == 0)
		return;
	size_t len = strnlen(src, size - 1);
	memcpy(dst, src, len);
	dst[len] = '\0';
}

int text_to_int(const char *text)
{
	// strtol gives exactly the accepted form; it only has to be held to int.
	long value = strtol(text, nullptr, 10);
	if (value > INT_MAX)
		return INT_MAX;
	if (value < INT_MIN)
		return INT_MIN;
	return (int)value;
}

void text_to_upper(char *text)
{
	for (; *text; text++)
		*text = (char)toupper((unsigned char)*text);
}

void text_replace_controls(char *text, char standin)
{
	for (; *text; text++) {
		unsigned char c = (unsigned char)*text;
		if (c < 0x20 || c == 0x7F)
			*text = standin;
	}
}
