// Splits an "http://" URL into host and port; the rest of the URL is not used.
#pragma once

#define URL_HOST_MAX 256 /* characters of a host that are kept */
#define URL_DEFAULT_PORT 80
#define URL_PORT_MAX 65535

enum url_result {
	URL_OK,
	URL_BAD_SCHEME, // does not begin with "http://", in any case
	URL_BAD_PORT,   // a ':' after the host without a number after it, or one outside 0..65535
};

// Sets *port to 80, then fills host (URL_HOST_MAX + 1 bytes) with the text
// after the scheme up to ':', '/' or the end, cut to URL_HOST_MAX characters,
// and *port with the number after a ':'. host is empty and *port 80 unless
// URL_OK.
url_result url_split(const char *url, char *host, int *port);
