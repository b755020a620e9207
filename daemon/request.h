// Composes the report's HTTP request, for the server itself or for a proxy.
#pragma once

#include <stddef.h>

#define REQUEST_SIZE 1024 /* bytes */

// Writes the GET request for path and query into buf (cut to size - 1).
// Through a proxy the request line names the absolute URI with host and
// port; the Host header always names the server's host without a port.
void request_compose(char *buf, size_t size, int via_proxy, const char *host, int port,
		     const char *path, const char *query);
