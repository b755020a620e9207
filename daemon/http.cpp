// The daemon's HTTP client: one GET per report over a new TCP connection,
// straight to the server or through the proxy named by http_proxy.
#include "http.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "build_config.h"
#include "log.h"
#include "reply.h"
#include "request.h"
#include "url.h"

// Fixed buffers rather than copies on the heap: the names are set once at
// start-up and the report cycle allocates nothing.
static char http_server_name[URL_HOST_MAX + 1];
static char http_proxy_name[URL_HOST_MAX + 1];

const char *server_host;
int server_port = URL_DEFAULT_PORT;
const char *proxy_host;
int proxy_port;

// Splits url into buffer and *port and logs the result; *host is buffer on
// success and none on failure.
static int http_parse_into(const char *url, char *buffer, const char **host, int *port)
{
	*host = nullptr;
	switch (url_split(url, buffer, port)) {
	case URL_BAD_SCHEME:
		debug_log("[morvo] ERROR invalid url (must start with 'http://')");
		return 0;
	case URL_BAD_PORT:
		debug_log("[morvo] ERROR invalid port in url");
		return 0;
	case URL_OK:
		break;
	}
	*host = buffer;
	debug_log("[morvo] Host='%s', Port=%d", *host, *port);
	return 1;
}

int parse_url(const char *url)
{
	return http_parse_into(url, http_server_name, &server_host, &server_port);
}

void http_setup_proxy(void)
{
	const char *proxy = getenv("http_proxy");
	if (proxy == nullptr)
		return;
	http_parse_into(proxy, http_proxy_name, &proxy_host, &proxy_port);
	debug_log("[morvo] Proxy=%s", proxy_host != nullptr ? proxy_host : "none");
}

// Opens a TCP connection with the time-outs set; -1 after logging on failure.
static int http_connect(const struct hostent *host, int port)
{
	struct sockaddr_in address;
	memset(&address, 0, sizeof address);
	address.sin_family = (sa_family_t)host->h_addrtype;
	size_t len = (size_t)host->h_length < sizeof address.sin_addr ? (size_t)host->h_length
								      : sizeof address.sin_addr;
	memcpy(&address.sin_addr, host->h_addr_list[0], len);
	address.sin_port = htons((uint16_t)port);

	int sock = socket(AF_INET, SOCK_STREAM, 0);
	if (sock < 0) {
		debug_log("[morvo] ERROR Could not create socket");
		return -1;
	}
	// SO_SNDTIMEO also bounds connect on Linux.
	struct timeval timeout = {http_timeout_seconds, 0};
	setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
	setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

	if (connect(sock, reinterpret_cast<struct sockaddr *>(&address), sizeof address) < 0) {
		debug_log("[morvo] ERROR Could not connect to server");
		close(sock);
		return -1;
	}
	return sock;
}

int http_exchange(int sock, const char *request, char *reply, size_t reply_size)
{
	// MSG_NOSIGNAL: a server that has closed the connection gives an error
	// here instead of a SIGPIPE that would end the daemon.
	if (send(sock, request, strlen(request), MSG_NOSIGNAL) == -1)
		debug_log("[morvo] ERROR Could not send stats to server");

	ssize_t received = recv(sock, reply, reply_size - 1, 0);
	if (received < 0) {
		debug_log("[morvo] ERROR Could not receive data from server");
		reply[0] = '\0';
		return -1;
	}
	reply[received] = '\0';
	return (int)received;
}

int send_request(const char *path, const char *query)
{
	int via_proxy = proxy_host != nullptr && proxy_port != 0;
	// Without a server host the URL did not parse: the built-in fallback
	// host takes its place, in the request as well.
	const char *target = server_host != nullptr ? server_host : MORVO_FALLBACK_HOST;
	const char *name = via_proxy ? proxy_host : target;

	struct hostent *host = gethostbyname(name);
	if (host == nullptr || host->h_addr_list[0] == nullptr) {
		debug_log("[morvo] ERROR Could not resolve hostname");
		return 0;
	}
	int sock = http_connect(host, via_proxy ? proxy_port : server_port);
	if (sock < 0)
		return 0;

	// The request is sent before the reply is read: one buffer holds both
	// in turn, which keeps the cycle's stack a page shorter.
	static_assert(REQUEST_SIZE <= REPLY_BUFFER_SIZE + 1, "the request fits the reply's buffer");
	char buffer[REPLY_BUFFER_SIZE + 1];
	request_compose(buffer, REQUEST_SIZE, via_proxy, target, server_port, path, query);
	int result = http_exchange(sock, buffer, buffer, REPLY_BUFFER_SIZE + 1);
	if (result > 0) {
		reply_info info;
		reply_parse(buffer, result, &info);
		result = info.result;
		if (info.body_too_long)
			debug_log("[morvo] ERROR receive data from server to long");
		else if (info.chunk_size > 0)
			debug_log("%s", info.text);
	}
	close(sock);
	return result;
}
