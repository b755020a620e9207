// Base64 of RFC 4648 (standard alphabet, '=' padding), without line breaks.
#include "base64.h"

#include <string.h>

static const char base64_alphabet[] =
	"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_encode(const char *text, char *out, size_t out_size)
{
	const unsigned char *in = reinterpret_cast<const unsigned char *>(text);
	size_t left = strlen(text);
	size_t written = 0;
	int complete = 1;

	while (left > 0) {
		// Each group needs four characters plus the terminator, so with out_size 9 two groups fit:
		// written reaches 8 and out[8] takes the '\0'.
		if (written + 4 >= out_size) {
			complete = 0;
			break;
		}
		unsigned b0 = in[0];
		unsigned b1 = left > 1 ? in[1] : 0;
		unsigned b2 = left > 2 ? in[2] : 0;
		out[written++] = base64_alphabet[b0 >> 2];
		out[written++] = base64_alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
		// A lone last byte gets two '=' (e.g. "M" gives "TQ=="), and two last bytes get one.
		out[written++] = left > 1 ? base64_alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
		out[written++] = left > 2 ? base64_alphabet[b2 & 0x3F] : '=';
		// The last partial group advances by its true length, so left reaches exactly zero.
		size_t step = left < 3 ? left : 3;
		in += step;
		left -= step;
	}
	if (out_size > 0)
		out[written] = '\0';
	return complete;
}
