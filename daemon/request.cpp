// Composes the report's HTTP request, for the server itself or for a proxy.
#include "request.h"

#include <stdio.h>

#include "version.h"

void request_compose(char *buf, size_t size, int via_proxy, const char *host, int port,
		     const char *path, const char *query)
{
	if (via_proxy)
		snprintf(buf, size,
			 "GET http://%.256s:%d/%s%.512s HTTP/1.1\r\nHost: %s\r\nUser-Agent: "
			 "%s\r\n\r\n",
			 host, port, path, query, host, MORVO_VERSION);
	else
		snprintf(buf, size, "GET /%s%.512s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\n\r\n",
			 path, query, host, MORVO_VERSION);
}
