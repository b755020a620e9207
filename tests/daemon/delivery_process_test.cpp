// The real daemon delivering its first report to loopback listeners: exact
// request bytes direct and through a proxy, the replies and failures that
// follow, the network time-outs and the log's way to a pipe or a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crc32.h"
#include "daemon_process.h"
#include "support/base64_decode.h"
#include "support/file_text.h"
#include "support/loopback_http_server.h"
#include "support/loopback_ports.h"
#include "support/scratch_dir.h"
#include "support/system_identity.h"
#include "support/wait_until.h"

namespace {

// Upper bound in milliseconds for each wait on the daemon or on a listener.
#define WAIT_MS 10000

// A 200 reply with an empty body, for tests that only look at the request or at the lines the
// daemon writes before any reply text.
const std::string ok_reply = server_reply("HTTP/1.1 200 OK", "");

// Inherits the private network with eth0, so every query built here starts with mac=001A2B3C4D5E.
class Delivery : public DaemonProcess {
protected:
	// Starts the daemon with the given options after a fixed account.
	bool start(kit::ChildProcess &daemon, const std::vector<std::string> &args,
		   const std::vector<std::string> &env = {}, const char *binary = DAEMON_BINARY)
	{
		// The fixed account comes first and args follow it, so a test adds only the options it is
		// about, such as -s, -d or -D.
		std::vector<std::string> command = {binary, "-u", "bob", "-p", "secret", "-g", "7"};
		command.insert(command.end(), args.begin(), args.end());
		return daemon.start(daemon_options(command, env));
	}

	// The log after the settings: what one report cycle wrote.
	static std::string after_settings(const std::string &out)
	{
		// The Interval line comes after the account and server lines, so the text from it on
		// depends only on the remaining settings and on the cycle. Without it the whole output is
		// returned, so a mismatch prints everything.
		size_t at = out.find("[morvo] Interval=600sec\n");
		return at == std::string::npos ? out : out.substr(at);
	}
};

// Checks the report query that a request carries and returns it decoded.
std::string decoded_query(const std::string &request, const std::string &head, const std::string &tail)
{
	// The request must start with head, be long enough to hold head and tail without overlap, and
	// end with tail; the size check comes first because the tail compare's offset would otherwise
	// wrap below zero.
	if (request.compare(0, head.size(), head) != 0 || request.size() < head.size() + tail.size() ||
	    request.compare(request.size() - tail.size(), tail.size(), tail) != 0)
		return "(request does not have the expected frame: " + request + ")";
	std::string query;
	// The part between head and tail must decode as Base64 as a whole. Failures come back as text
	// in parentheses, so the EXPECT_EQ that follows fails and prints the request.
	if (!kit::base64Decode(request.substr(head.size(), request.size() - head.size() - tail.size()), &query))
		return "(not Base64: " + request + ")";
	return query;
}

// The query the daemon must have sent for these settings, with the uptime and
// key it reported; the key must be the CRC-32 of user, password and uptime.
std::string expected_query(const std::string &query, const std::string &user, const std::string &pass, int group,
			   const std::string &des, long uptime_before, long uptime_after)
{
	// The uptime is read back from the query rather than predicted, since the daemon reads it
	// itself; it only has to lie between the two readings the test takes around the request.
	size_t at = query.find("&uptime=");
	if (at == std::string::npos)
		return "(no uptime)";
	// The offset 8 skips "&uptime=" itself; atol stops at the '&' that follows the number.
	long uptime = atol(query.c_str() + at + 8);
	if (uptime < uptime_before || uptime > uptime_after)
		return "(uptime " + std::to_string(uptime) + " outside this test's run)";
	// For user bob, password secret and uptime 1234 the CRC-32 runs over "bobsecret1234" and is
	// printed as eight upper-case hex digits, zero padded.
	std::string signed_text = user + pass + std::to_string(uptime);
	char key[16];
	snprintf(key, sizeof key, "%08X", (unsigned)crc32_compute(signed_text.data(), signed_text.size()));
	// The query is rebuilt in the daemon's field order, so an extra, missing or reordered field
	// fails the comparison, not only a wrong value.
	return "mac=001A2B3C4D5E&user=" + user + "&pass=" + pass + "&group=" + std::to_string(group) +
	       "&uptime=" + std::to_string(uptime) + "&sys=" + kit::systemIdentity() + "&des=" + des + "&key=" + key;
}

TEST_F(Delivery, FirstReportGoesOutAtOnceWithExactBytes)
{
	// The account's '&' and '=' travel inside the Base64 query as they are, while the
	// description's '{' becomes '_' in both query and log and '}' stays.
	kit::LoopbackHttpServer server(server_reply("HTTP/1.1 200 OK", "Welcome bob"));
	// The uptime before and after the request bounds the one the daemon reports.
	long before = kit::systemUptime();
	kit::ChildProcess daemon;
	ASSERT_TRUE(daemon.start(daemon_options({DAEMON_BINARY, "-u", "a&b=c", "-p", "se=cret", "-g", "7", "-i", "1",
						 "-D", "box{1}", "-s", server.url() + "/ignored/path"})));
	ASSERT_TRUE(server.waitForRequests(1, WAIT_MS)) << daemon.out() << daemon.err();
	ASSERT_TRUE(daemon.waitForStdout("[morvo] next Update in 10 min\n", WAIT_MS)) << daemon.out();
	long after = kit::systemUptime();

	// The path given with -s is dropped: the request goes to /data/morvo_in.pl, and the Host
	// header names the host without its port.
	std::string query = decoded_query(server.requests()[0].raw, "GET /data/morvo_in.pl?",
					  " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: v0.1.6\r\n\r\n");
	EXPECT_EQ(query, expected_query(query, "a&b=c", "se=cret", 7, "box_1}", before, after));
	// Even with -i 1 the daemon logs Interval=600sec and waits 10 minutes; the reply's body is
	// logged as its own line before the next Update line.
	EXPECT_EQ(daemon.out(), DAEMON_START_LINE DAEMON_MAC_LINE
					"[morvo] Username='a&b=c'\n[morvo] Password='se=cret'\n[morvo] GroupID=7\n"
					"[morvo] Uptime Server='" +
					server.url() +
					"/ignored/path'\n"
					"[morvo] Interval=600sec\n[morvo] Description='box_1}'\n"
					"[morvo] Host='127.0.0.1', Port=" +
					std::to_string(server.port()) +
					"\n"
					"Welcome bob\n[morvo] next Update in 10 min\n");
	EXPECT_TRUE(daemon.running()); // the next report waits for the interval
}

TEST_F(Delivery, EmptyDescriptionIsSentEmptyAndNotLogged)
{
	kit::LoopbackHttpServer server(ok_reply);
	long before = kit::systemUptime();
	kit::ChildProcess daemon;
	// An empty -D replaces the default 'none': the query carries des= with nothing after it, and
	// no Description line is logged at all.
	ASSERT_TRUE(start(daemon, {"-D", "", "-s", server.url()}));
	ASSERT_TRUE(server.waitForRequests(1, WAIT_MS)) << daemon.out();
	long after = kit::systemUptime();
	std::string query = decoded_query(server.requests()[0].raw, "GET /data/morvo_in.pl?",
					  " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: v0.1.6\r\n\r\n");
	EXPECT_EQ(query, expected_query(query, "bob", "secret", 7, "", before, after));
	ASSERT_TRUE(daemon.waitForStdout("next Update", WAIT_MS));
	EXPECT_EQ(daemon.out().find("Description"), std::string::npos);
}

// One reply served to its own daemon and the exact log tail it must produce.
struct ReplyCase {
	std::string reply; // empty: close without an answer
	std::string log;   // what follows the Host line
};

TEST_F(Delivery, RepliesDecideTheCycleLine)
{
	// In these cases 200, 302 and 303 end in the next Update line, while 404 and 500 end in the
	// Transfer line with that code; any body is logged first. A reply that does not parse gives
	// code=15, no reply at all code=0, and a body too big to receive is logged as an error yet
	// still ends in next Update.
	const ReplyCase cases[] = {
		{server_reply("HTTP/1.1 200 OK", ""), "[morvo] next Update in 10 min\n"},
		{server_reply("HTTP/1.1 302 Found", "moved"), "moved\n[morvo] next Update in 10 min\n"},
		{server_reply("HTTP/1.1 303 See Other", ""), "[morvo] next Update in 10 min\n"},
		{server_reply("HTTP/1.0 404 Not Found", ""), "[morvo] Transfer not successful code=404\n"},
		{server_reply("HTTP/1.1 500 Oops", "database down"),
		 "database down\n[morvo] Transfer not successful code=500\n"},
		{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", "[morvo] next Update in 10 min\n"},
		{"HTTP/1.1 200 OK\r\n\r\n" + std::string(600, 'x'),
		 "[morvo] ERROR receive data from server to long\n[morvo] next Update in 10 min\n"},
		{"not http at all", "[morvo] Transfer not successful code=15\n"},
		// The server's text reaches the log without its control characters:
		// it can neither forge a line nor drive the terminal.
		{server_reply("HTTP/1.1 200 OK", "ok\n[morvo] next Update in 10 min"),
		 "ok?[morvo] next Update in 10 min\n[morvo] next Update in 10 min\n"},
		{server_reply("HTTP/1.1 200 OK", "\x1b]0;title\x07\x1b[2Jred\tblue"),
		 "?]0;title??[2Jred?blue\n[morvo] next Update in 10 min\n"},
		{"", "[morvo] Transfer not successful code=0\n"},
	};
	for (const ReplyCase &c : cases) {
		kit::LoopbackHttpServer server(c.reply);
		kit::ChildProcess daemon;
		ASSERT_TRUE(start(daemon, {"-s", server.url()}));
		ASSERT_TRUE(server.waitForRequests(1, WAIT_MS)) << daemon.out();
		std::string host_line = "[morvo] Host='127.0.0.1', Port=" + std::to_string(server.port()) + "\n";
		// The whole expected tail is awaited, not just its first line, so a missing or different
		// line times out here with the output printed.
		EXPECT_TRUE(daemon.waitForStdout(host_line + c.log, WAIT_MS)) << daemon.out();
		daemon.collect(100); // nothing else may follow until the next interval
		std::string out = daemon.out();
		// Everything from the Host line on must equal the tail, so any extra line fails too; only
		// the reply's first 40 bytes label the failure.
		EXPECT_EQ(out.substr(out.find(host_line)), host_line + c.log) << c.reply.substr(0, 40);
	}
}

struct FailureCase {
	const char *name;
	std::string server; // -s
	std::string log;    // what follows the settings
};

TEST_F(Delivery, UnreachableServersAreLoggedAndTheCycleGoesOn)
{
	int closed_port = kit::unusedLoopbackPort();
	// The .invalid top-level name is reserved and never resolves, so the lookup fails without
	// reaching any outside server.
	const FailureCase cases[] = {
		{"refused", "http://127.0.0.1:" + std::to_string(closed_port),
		 "[morvo] Host='127.0.0.1', Port=" + std::to_string(closed_port) +
			 "\n"
			 "[morvo] ERROR Could not connect to server\n[morvo] Transfer not successful code=0\n"},
		{"unknown name", "http://stats.quintara.invalid",
		 "[morvo] Host='stats.quintara.invalid', Port=80\n"
		 "[morvo] ERROR Could not resolve hostname\n[morvo] Transfer not successful code=0\n"},
	};
	for (const FailureCase &c : cases) {
		kit::ChildProcess daemon;
		ASSERT_TRUE(start(daemon, {"-s", c.server}));
		EXPECT_TRUE(daemon.waitForStdout("Transfer not successful", WAIT_MS)) << c.name;
		daemon.collect(100);
		std::string out = daemon.out();
		size_t at = out.find("[morvo] Host=");
		ASSERT_NE(at, std::string::npos) << out;
		EXPECT_EQ(out.substr(at), c.log) << c.name;
		// A failed delivery does not end the daemon; it stays up for the next interval.
		EXPECT_TRUE(daemon.running()) << c.name;
	}
}

struct WrappedPortCase {
	const char *name;
	std::vector<std::string> args, env;
	std::string log; // what follows the settings
};

TEST_F(Delivery, PortsAbove65535AreRefused)
{
	// Cut to 16 bits, the port would be this server's: nothing may reach it.
	kit::LoopbackHttpServer server(ok_reply);
	// The port plus 65536 equals the listener's port modulo 65536: for port 40000 the URL ends in
	// :105536, which a parser that kept only 16 bits would turn back into 40000.
	std::string wrapped = "http://127.0.0.1:" + std::to_string(server.port() + 65536);
	const std::string refused = "[morvo] ERROR invalid port in url\n";
	const std::string unresolved =
		"[morvo] ERROR Could not resolve hostname\n[morvo] Transfer not successful code=0\n";
	// A bad -s leaves no server host, so the cycle reports an unresolved name. A bad http_proxy is
	// dropped as Proxy=none and the report goes straight to the .invalid server, which does not
	// resolve either.
	const WrappedPortCase cases[] = {
		{"server", {"-s", wrapped}, {}, refused + unresolved},
		{"proxy",
		 {"-s", "http://stats.quintara.invalid"},
		 {"http_proxy=" + wrapped},
		 refused + "[morvo] Proxy=none\n[morvo] Host='stats.quintara.invalid', Port=80\n" + unresolved},
	};
	for (const WrappedPortCase &c : cases) {
		kit::ChildProcess daemon;
		ASSERT_TRUE(start(daemon, c.args, c.env));
		EXPECT_TRUE(daemon.waitForStdout("Transfer not successful", WAIT_MS)) << c.name << "\n" << daemon.out();
		daemon.collect(100);
		EXPECT_EQ(after_settings(daemon.out()), "[morvo] Interval=600sec\n[morvo] Description='none'\n" + c.log)
			<< c.name;
	}
	// Neither case may have reached the listener.
	EXPECT_EQ(server.requestCount(), 0u);
}

struct ProxyCase {
	const char *name;
	std::string http_proxy;   // {proxy} stands for the proxy listener's URL
	std::string server;       // -s
	bool via_proxy;           // where the request arrives
	std::string request_head; // the request line up to the query
	std::string host;         // the Host header
	std::string log;          // the address lines after the settings
};

TEST_F(Delivery, HttpProxyCarriesTheReportWithAnAbsoluteUri)
{
	kit::LoopbackHttpServer proxy(ok_reply), server(ok_reply);
	std::string proxy_line = "[morvo] Host='127.0.0.1', Port=" + std::to_string(proxy.port()) + "\n";
	std::string server_line = "[morvo] Host='127.0.0.1', Port=" + std::to_string(server.port()) + "\n";
	const std::string invalid = "[morvo] ERROR invalid url (must start with 'http://')\n";
	// Through a proxy the request line carries an absolute URI with the port always written, even
	// 80, the host's case is kept, and Host names the server without port. When -s does not parse,
	// the proxied request names uptime.quintara.example. Port 0 in http_proxy is accepted, yet the
	// report goes directly to the server. The proxy's lines come before the server's because
	// http_proxy is read first.
	const ProxyCase cases[] = {
		{"proxy, server on port 80", proxy.url(), "http://stats.quintara.example", true,
		 "GET http://stats.quintara.example:80/data/morvo_in.pl?", "stats.quintara.example",
		 proxy_line + "[morvo] Proxy=127.0.0.1\n[morvo] Host='stats.quintara.example', Port=80\n"},
		{"proxy, server on port 8080", proxy.url() + "/", "http://Stats.Quintara.Example:8080/x", true,
		 "GET http://Stats.Quintara.Example:8080/data/morvo_in.pl?", "Stats.Quintara.Example",
		 proxy_line + "[morvo] Proxy=127.0.0.1\n[morvo] Host='Stats.Quintara.Example', Port=8080\n"},
		{"proxy, server URL that does not parse", proxy.url(), "ftp://stats", true,
		 "GET http://uptime.quintara.example:80/data/morvo_in.pl?", "uptime.quintara.example",
		 proxy_line + "[morvo] Proxy=127.0.0.1\n" + invalid},
		{"proxy port 0", "http://127.0.0.1:0", server.url(), false, "GET /data/morvo_in.pl?", "127.0.0.1",
		 "[morvo] Host='127.0.0.1', Port=0\n[morvo] Proxy=127.0.0.1\n" + server_line},
		{"empty http_proxy", "", server.url(), false, "GET /data/morvo_in.pl?", "127.0.0.1",
		 invalid + "[morvo] Proxy=none\n" + server_line},
	};
	for (const ProxyCase &c : cases) {
		kit::ChildProcess daemon;
		// target must get the request and passed must not; both listeners serve every case, so
		// their counts are taken before each start.
		kit::LoopbackHttpServer &target = c.via_proxy ? proxy : server;
		kit::LoopbackHttpServer &passed = c.via_proxy ? server : proxy;
		size_t seen = target.requestCount(), passed_seen = passed.requestCount();
		ASSERT_TRUE(start(daemon, {"-s", c.server}, {"http_proxy=" + c.http_proxy}));
		ASSERT_TRUE(target.waitForRequests(seen + 1, WAIT_MS)) << c.name << "\n" << daemon.out();
		std::string query = decoded_query(target.requests()[seen].raw, c.request_head,
						  " HTTP/1.1\r\nHost: " + c.host + "\r\nUser-Agent: v0.1.6\r\n\r\n");
		// The first 45 characters hold the MAC, account and group; uptime and key are checked
		// exactly in the first test.
		EXPECT_EQ(query.substr(0, 45), "mac=001A2B3C4D5E&user=bob&pass=secret&group=7") << c.name;
		ASSERT_TRUE(daemon.waitForStdout("[morvo] next Update in 10 min\n", WAIT_MS)) << c.name;
		EXPECT_EQ(after_settings(daemon.out()), "[morvo] Interval=600sec\n[morvo] Description='none'\n" +
								c.log + "[morvo] next Update in 10 min\n")
			<< c.name;
		EXPECT_EQ(passed.requestCount(), passed_seen) << c.name;
	}
}

struct TimeOutCase {
	const char *name;
	std::string server; // -s
	std::string log;    // what the cycle logs
};

TEST_F(Delivery, ServersThatHangTimeOut)
{
	// The test build of the daemon waits 1 second instead of 30.
	kit::HttpReply never;
	// The listener takes the request and keeps the connection open without answering, so only the
	// daemon's receive time-out ends the exchange.
	never.holdOpen = true;
	kit::LoopbackHttpServer silent(never);
	kit::HangingPort full;
	// A request read but never answered ends as a receive error with code=-1; a connection never
	// accepted ends as a connect error with code=0.
	const TimeOutCase cases[] = {
		{"never answers", silent.url(),
		 "[morvo] ERROR Could not receive data from server\n[morvo] Transfer not successful code=-1\n"},
		{"never accepts", full.url(),
		 "[morvo] ERROR Could not connect to server\n[morvo] Transfer not successful code=0\n"},
	};
	for (const TimeOutCase &c : cases) {
		kit::ChildProcess daemon;
		// The short-wait build keeps each case well inside WAIT_MS.
		ASSERT_TRUE(start(daemon, {"-s", c.server}, {}, QUICK_TIMEOUT_BINARY)) << c.name;
		EXPECT_TRUE(daemon.waitForStdout(c.log, WAIT_MS)) << c.name << "\n" << daemon.out();
		EXPECT_TRUE(daemon.running()) << c.name;
	}
	EXPECT_EQ(silent.requestCount(), 1u); // the request arrived and was left unanswered
}

TEST_F(Delivery, LevelZeroIsSilentAfterTheStartLine)
{
	// The reply has a body, which level 1 would log.
	kit::LoopbackHttpServer server(server_reply("HTTP/1.1 200 OK", "hello"));
	kit::ChildProcess daemon;
	ASSERT_TRUE(start(daemon, {"-d", "0", "-s", server.url()}));
	ASSERT_TRUE(server.waitForRequests(1, WAIT_MS));
	daemon.collect(500); // time for the lines a report would log at level 1
	// Only the start line, which is printed before -d 0 takes effect.
	EXPECT_EQ(daemon.out(), DAEMON_START_LINE);
	EXPECT_TRUE(daemon.running());
}

TEST_F(Delivery, LogReachesAFileWhileTheDaemonRuns)
{
	// An init script sends the log to a file: every line must be there at
	// once, not when a buffer fills or the process ends.
	kit::LoopbackHttpServer server(ok_reply);
	kit::ScratchDir dir;
	std::string log = dir.file("daemon.log");
	kit::ChildOptions options =
		daemon_options({DAEMON_BINARY, "-u", "bob", "-p", "pw", "-g", "1", "-s", server.url()});
	// Standard output is a regular file, where C stdio buffers fully by default, so each line
	// reaches the file promptly only if the daemon flushes it.
	options.stdoutFile = log;
	kit::ChildProcess daemon;
	ASSERT_TRUE(daemon.start(options));
	ASSERT_TRUE(server.waitForRequests(1, WAIT_MS));
	std::string text;
	// The file is polled every 50 ms for up to 5 seconds; the running check after it shows the
	// lines were not flushed by the daemon's exit.
	kit::waitUntil(
		[&] {
			text = kit::readFile(log);
			return text.find("next Update") != std::string::npos;
		},
		5000, 50);
	EXPECT_TRUE(daemon.running());
	EXPECT_EQ(text.substr(0, strlen(DAEMON_START_LINE DAEMON_MAC_LINE)), DAEMON_START_LINE DAEMON_MAC_LINE);
	EXPECT_NE(text.find("[morvo] Username='bob'\n"), std::string::npos) << text;
	EXPECT_NE(text.find("[morvo] next Update in 10 min\n"), std::string::npos) << text;
}

} // namespace
