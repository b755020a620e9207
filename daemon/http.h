// The daemon's HTTP client: server and proxy addresses and one report request.
#pragma once

#include <stddef.h>

#define REPLY_BUFFER_SIZE 1024 /* bytes read of a reply */

// The host names live in fixed buffers of the client; the pointers are none
// (null) when no URL parsed.
extern const char *server_host; // none when the server URL did not parse
extern int server_port;
extern const char *proxy_host; // none without a usable http_proxy
extern int proxy_port;

// Seconds that one connect, send or receive may take. A server that accepts
// and never answers must not stop every later report.
extern const int http_timeout_seconds;

// Sets server_host and server_port from an "http://" URL and logs the
// result. Returns 1 on success, 0 on failure (server_host then none).
int parse_url(const char *url);

// Takes the proxy from the environment variable http_proxy, when it is set.
void http_setup_proxy(void);

// Sends one report request and reads one piece of the reply. Returns the
// HTTP status code, the byte count of a reply without a status line, 0 when
// there was no name, socket, connection or reply, or -1 when the receive failed.
int send_request(const char *path, const char *query);

// Sends the request on a connected socket and receives once into reply
// (reply_size bytes, terminated). Returns the received byte count, 0 when the
// peer closed without data, or -1 when the receive failed. reply may be the
// request's own buffer: the request has been sent when the receive begins.
int http_exchange(int sock, const char *request, char *reply, size_t reply_size);
