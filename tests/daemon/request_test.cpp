// The report request: exact bytes straight to the server and through a proxy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "request.h"

namespace {

// Whether the request goes through a proxy, the server host and port, the query, and the exact
// request text expected.
struct RequestCase {
	int via_proxy;
	std::string host;
	int port;
	std::string query;
	std::string request;
};

TEST(Request, ExactBytes)
{
	// The query is opaque to request_compose: it is written after the path exactly as given.
	const std::string query = "bWFjPTAwMUEyQjND";
	const RequestCase cases[] = {
		{0, "stats.example", 80, query,
		 "GET /data/morvo_in.pl?" + query +
			 " HTTP/1.1\r\nHost: stats.example\r\n"
			 "User-Agent: v0.1.6\r\n\r\n"},
		{0, "stats.example", 8080, query, // the port is not in a direct request
		 "GET /data/morvo_in.pl?" + query +
			 " HTTP/1.1\r\nHost: stats.example\r\n"
			 "User-Agent: v0.1.6\r\n\r\n"},
		{1, "stats.example", 80, query, // through a proxy port 80 is written out
		 "GET http://stats.example:80/data/morvo_in.pl?" + query +
			 " HTTP/1.1\r\n"
			 "Host: stats.example\r\nUser-Agent: v0.1.6\r\n\r\n"},
		{1, "stats.example", 8080, "",
		 "GET http://stats.example:8080/data/morvo_in.pl? HTTP/1.1\r\n"
		 "Host: stats.example\r\nUser-Agent: v0.1.6\r\n\r\n"},
	};
	for (const RequestCase &c : cases) {
		char buf[REQUEST_SIZE];
		request_compose(buf, sizeof buf, c.via_proxy, c.host.c_str(), c.port, "data/morvo_in.pl?",
				c.query.c_str());
		EXPECT_EQ(std::string(buf), c.request);
	}
}

TEST(Request, QueryIsCutAt512Characters)
{
	// 600 query characters go in and only the first 512 come out.
	std::string query(600, 'Q');
	char buf[REQUEST_SIZE];
	request_compose(buf, sizeof buf, 0, "h", 80, "p?", query.c_str());
	EXPECT_EQ(std::string(buf), "GET /p?" + std::string(512, 'Q') +
					    " HTTP/1.1\r\nHost: h\r\n"
					    "User-Agent: v0.1.6\r\n\r\n");
}

TEST(Request, NeverWritesPastItsBuffer)
{
	std::string host(900, 'h');
	// The buffer is 16 bytes larger than the size passed and filled with '#', so any write past
	// REQUEST_SIZE would change buf[REQUEST_SIZE].
	char buf[REQUEST_SIZE + 16];
	memset(buf, '#', sizeof buf);
	request_compose(buf, REQUEST_SIZE, 1, host.c_str(), 80, "p?", std::string(600, 'Q').c_str());
	// A request too long for the buffer is cut to REQUEST_SIZE - 1 characters and still ends with
	// a terminator.
	EXPECT_EQ(strlen(buf), (size_t)REQUEST_SIZE - 1);
	EXPECT_EQ(buf[REQUEST_SIZE], '#');
}

} // namespace
