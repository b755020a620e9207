// Splits an "http://" URL into host and port; the rest of the URL is not used.
#include "url.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

static const char url_scheme[] = "http://";

url_result url_split(const char *url, char *host, int *port)
{
	*port = URL_DEFAULT_PORT;
	host[0] = '\0';
	if (strncasecmp(url, url_scheme, sizeof url_scheme - 1) != 0)
		return URL_BAD_SCHEME;

	const char *start = url + sizeof url_scheme - 1;
	size_t len = strcspn(start, ":/");
	if (start[len] == ':') {
		const char *number = start + len + 1;
		char *end = nullptr;
		long value = strtol(number, &end, 10);
		if (end == number)
			return URL_BAD_PORT;
		// A port outside 0..65535 would be logged as given but used cut
		// to 16 bits: refuse it like a missing one. strtol's held ends
		// lie outside too.
		if (value < 0 || value > URL_PORT_MAX)
			return URL_BAD_PORT;
		*port = (int)value;
	}

	size_t kept = len < URL_HOST_MAX ? len : URL_HOST_MAX;
	memcpy(host, start, kept);
	host[kept] = '\0';
	return URL_OK;
}
