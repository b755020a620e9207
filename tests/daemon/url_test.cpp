// The URL parser: host and port from "http://" URLs, and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "url.h"

namespace {

// One URL with the result, host and port url_split should give for it.
struct UrlCase {
	std::string url;
	url_result result;
	std::string host;
	int port;
};

TEST(Url, SplitsHostAndPort)
{
	// The cases show the scheme matched in any case, the port read like strtol (leading blank and
	// sign allowed, trailing text ignored), a host cut to 256 characters, and on any refusal an
	// empty host and port 80.
	const UrlCase cases[] = {
		{"http://host", URL_OK, "host", 80},
		{"http://host/", URL_OK, "host", 80},
		{"http://host:8080/some/path", URL_OK, "host", 8080},
		{"HTTP://Host:81", URL_OK, "Host", 81},
		{"hTtP://h", URL_OK, "h", 80},
		{"http://host: 82", URL_OK, "host", 82},
		{"http://host:+83/x", URL_OK, "host", 83},
		{"http://host:8080abc", URL_OK, "host", 8080},
		{"http://127.0.0.1:3128", URL_OK, "127.0.0.1", 3128},
		{"http://", URL_OK, "", 80},
		{"http://" + std::string(300, 'a') + ":99", URL_OK, std::string(256, 'a'), 99},
		{"https://host", URL_BAD_SCHEME, "", 80},
		{"ftp://host", URL_BAD_SCHEME, "", 80},
		{"host:80", URL_BAD_SCHEME, "", 80},
		{"", URL_BAD_SCHEME, "", 80},
		{"http://host:abc", URL_BAD_PORT, "", 80},
		{"http://host:/path", URL_BAD_PORT, "", 80},
		{"http://host:", URL_BAD_PORT, "", 80},
		// A port must fit 16 bits: it is never logged as one and used as another.
		{"http://host:65535", URL_OK, "host", 65535},
		{"http://host:-0", URL_OK, "host", 0},
		{"http://host:-1", URL_BAD_PORT, "", 80},
		{"http://host:-65536", URL_BAD_PORT, "", 80},
		{"http://host:65536", URL_BAD_PORT, "", 80},
		{"http://host:83616", URL_BAD_PORT, "", 80},
		{"http://host:99999999999999999999", URL_BAD_PORT, "", 80},
	};
	for (const UrlCase &c : cases) {
		// host is left uninitialized, so comparing it also shows that url_split terminates it in
		// every case, refusals included.
		char host[URL_HOST_MAX + 1];
		// Starting from 12345 shows that url_split always sets the port, to 80 when no port is
		// given or one is refused.
		int port = 12345;
		EXPECT_EQ(url_split(c.url.c_str(), host, &port), c.result) << c.url;
		EXPECT_EQ(std::string(host), c.host) << c.url;
		EXPECT_EQ(port, c.port) << c.url;
	}
}

} // namespace
