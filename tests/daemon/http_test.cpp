// The HTTP client's parts that run without a server: the URL log lines, the
// proxy set-up and one exchange on a socket pair.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "http.h"
#include "support/output_capture.h"
#include "support/scoped_env.h"

namespace {

// The client keeps server and proxy in globals; each test and each case starts from no hosts,
// server port 80 and proxy port 0, so no result leaks into the next.
class HttpTest : public ::testing::Test {
protected:
	void SetUp() override { reset(); }
	void TearDown() override { reset(); }
	static void reset()
	{
		server_host = proxy_host = nullptr;
		server_port = 80;
		proxy_port = 0;
	}
};

struct ParseCase {
	const char *url;
	int result;
	const char *host; // null: none
	int port;
	const char *log;
};

TEST_F(HttpTest, ParseUrlLogsItsResult)
{
	const ParseCase cases[] = {
		{"http://stats.example:8080/x", 1, "stats.example", 8080, "[morvo] Host='stats.example', Port=8080\n"},
		{"HTTP://stats.example", 1, "stats.example", 80, "[morvo] Host='stats.example', Port=80\n"},
		{"https://stats.example", 0, nullptr, 80, "[morvo] ERROR invalid url (must start with 'http://')\n"},
		{"http://stats.example:abc", 0, nullptr, 80, "[morvo] ERROR invalid port in url\n"},
	};
	for (const ParseCase &c : cases) {
		// Start from a parsed URL: a failure must drop it.
		server_host = "old";
		server_port = 1;
		kit::StdoutCapture capture;
		// parse_url returns 1 on success and 0 on failure; an upper-case scheme passes, https does
		// not.
		EXPECT_EQ(parse_url(c.url), c.result) << c.url;
		if (c.host == nullptr)
			EXPECT_EQ(server_host, nullptr) << c.url;
		else
			EXPECT_STREQ(server_host, c.host) << c.url;
		// After a failure the port is back at 80, not at the 1 set above.
		EXPECT_EQ(server_port, c.port) << c.url;
		EXPECT_EQ(capture.text(), c.log) << c.url;
		reset();
	}
}

struct ProxyCase {
	const char *http_proxy; // null: unset
	const char *proxy;      // null: none
	int port;
	const char *log;
};

TEST_F(HttpTest, ProxyComesFromHttpProxy)
{
	// An unset variable logs nothing and leaves proxy_port at 0. A set one goes through the URL
	// parser, whose Host line comes before the Proxy line; one that fails leaves no proxy and port
	// 80.
	const ProxyCase cases[] = {
		{nullptr, nullptr, 0, ""},
		{"http://proxy:3128", "proxy", 3128, "[morvo] Host='proxy', Port=3128\n[morvo] Proxy=proxy\n"},
		{"http://proxy", "proxy", 80, "[morvo] Host='proxy', Port=80\n[morvo] Proxy=proxy\n"},
		{"http://proxy:0", "proxy", 0, "[morvo] Host='proxy', Port=0\n[morvo] Proxy=proxy\n"},
		{"", nullptr, 80, "[morvo] ERROR invalid url (must start with 'http://')\n[morvo] Proxy=none\n"},
		{"proxy:3128", nullptr, 80,
		 "[morvo] ERROR invalid url (must start with 'http://')\n[morvo] Proxy=none\n"},
	};
	for (const ProxyCase &c : cases) {
		kit::ScopedEnv proxy("http_proxy", c.http_proxy);
		kit::StdoutCapture capture;
		http_setup_proxy();
		if (c.proxy == nullptr)
			EXPECT_EQ(proxy_host, nullptr);
		else
			EXPECT_STREQ(proxy_host, c.proxy);
		EXPECT_EQ(proxy_port, c.port);
		EXPECT_EQ(server_host, nullptr); // the server is parsed after this
		EXPECT_EQ(capture.text(), c.log);
		reset();
	}
}

TEST_F(HttpTest, ExchangeReadsOnePiece)
{
	int pair[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
	// The reply is written before the exchange, so one receive gets all 19 bytes; the buffer has a
	// byte beyond REPLY_BUFFER_SIZE, and std::string(buf) relies on the reply being zero
	// terminated.
	const std::string reply = "HTTP/1.1 200 OK\r\n\r\n";
	ASSERT_EQ(write(pair[1], reply.data(), reply.size()), (ssize_t)reply.size());
	char buf[REPLY_BUFFER_SIZE + 1];
	kit::StdoutCapture capture;
	EXPECT_EQ(http_exchange(pair[0], "GET / HTTP/1.1\r\n\r\n", buf, sizeof buf), (int)reply.size());
	EXPECT_EQ(std::string(buf), reply);
	char sent[64] = {};
	// 18 bytes: the request exactly as given, nothing added.
	EXPECT_EQ(read(pair[1], sent, sizeof sent - 1), 18);
	EXPECT_STREQ(sent, "GET / HTTP/1.1\r\n\r\n");
	EXPECT_EQ(capture.text(), "");
	close(pair[0]);
	close(pair[1]);
}

TEST_F(HttpTest, SendToAClosedPeerIsAnErrorNotASignal)
{
	// Without care this send raises SIGPIPE, which would end the daemon
	// (and this test program).
	int pair[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
	close(pair[1]);
	char buf[REPLY_BUFFER_SIZE + 1];
	kit::StdoutCapture capture;
	// The exchange returns 0 and logs the send error instead of the process receiving a signal.
	EXPECT_EQ(http_exchange(pair[0], "GET / HTTP/1.1\r\n\r\n", buf, sizeof buf), 0);
	EXPECT_EQ(capture.text(), "[morvo] ERROR Could not send stats to server\n");
	close(pair[0]);
}

TEST_F(HttpTest, ReceiveErrorIsLogged)
{
	int pair[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
	// The peer sends nothing, so the receive fails after 100 ms and the exchange returns -1.
	struct timeval brief = {0, 100000};
	setsockopt(pair[0], SOL_SOCKET, SO_RCVTIMEO, &brief, sizeof brief);
	char buf[REPLY_BUFFER_SIZE + 1];
	kit::StdoutCapture capture;
	EXPECT_EQ(http_exchange(pair[0], "GET / HTTP/1.1\r\n\r\n", buf, sizeof buf), -1);
	EXPECT_EQ(capture.text(), "[morvo] ERROR Could not receive data from server\n");
	close(pair[0]);
	close(pair[1]);
}

TEST(HttpTimeout, ShippedValueIsThirtySeconds)
{
	// Compiled from the same file as the shipped program, without override.
	EXPECT_EQ(http_timeout_seconds, 30);
}

} // namespace
