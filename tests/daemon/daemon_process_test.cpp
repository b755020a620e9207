// The real daemon as a process: its start-up, every way it ends, the MAC
// lookup, the default settings file, the instance check and the system log.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "daemon_process.h"
#include "settings.h"
#include "support/loopback_http_server.h"
#include "support/net_namespace.h"
#include "support/scratch_dir.h"

namespace {

#define WAIT_MS 10000

class DaemonWithoutEth0 : public DaemonProcess {
protected:
	DaemonWithoutEth0() { with_eth0_ = false; }
};

struct ExitCase {
	std::vector<std::string> args;
	std::string out;
	int status;
};

TEST_F(DaemonProcess, EveryExitPathEndsWithItsLineAndStatus)
{
	std::string missing = dir_.path() + "/missing.conf";
	std::string stop = dir_.write("stop.conf", "USERNAME=bob\nMORVO_ON=0\n");
	std::string quiet_stop = dir_.write("quiet.conf", "DEBUGMODE=0\nMORVO_ON=0\n");
	std::string interval = dir_.write("interval.conf", "INTERVAL=0\n");
	// Not regular files: a folder read as an empty file, a device that never
	// ends, a pipe whose open would wait for a writer.
	std::string pipe = dir_.file("pipe.conf");
	EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	// Reading stops after 65536 bytes: a stop within them counts, one beyond
	// them is never read.
	std::string padding(SETTINGS_FILE_MAX - 11 - 11, '\n');
	std::string stop_within = dir_.write("within.conf", "USERNAME=a\n" + padding + "MORVO_ON=0\n");
	std::string stop_beyond = dir_.write("beyond.conf", "USERNAME=a\n" + padding + "#padding##\nMORVO_ON=0\n");
	const ExitCase cases[] = {
		{{"-h"}, DAEMON_START_LINE + usage_text(10), 0},
		{{"-i", "20", "-h"}, DAEMON_START_LINE + usage_text(20), 0},
		{{"-d", "0", "-h"}, DAEMON_START_LINE + usage_text(10), 0},
		{{"-p", "pw"},
		 DAEMON_START_LINE DAEMON_MAC_LINE "[morvo] ERROR Username not found\n"
						   "[morvo] ERROR GroupID not found\n" +
			 usage_text(10),
		 255},
		{{"-i", "0", "-u", "a", "-p", "b", "-g", "1"},
		 DAEMON_START_LINE DAEMON_MAC_LINE "[morvo] ERROR Interval not found\n" + usage_text(0),
		 255},
		{{"-u", "a", "-p", "b", "-g", "1", "-C", interval},
		 DAEMON_START_LINE DAEMON_MAC_LINE "[morvo] ERROR Interval not found\n" + usage_text(0),
		 255},
		{{"-d", "2"},
		 DAEMON_START_LINE DAEMON_MAC_LINE
			 "[morvo] ERROR Username not found\n"
			 "[morvo] ERROR Password not found\n[morvo] ERROR GroupID not found\n" +
			 usage_text(10),
		 255},
		{{"-d", "0", "-u", "a"}, DAEMON_START_LINE + usage_text(10), 255},
		{{"-u", "a", "-p", "b", "-g", "1", "-C", missing},
		 DAEMON_START_LINE DAEMON_MAC_LINE "[morvo] ERROR open File=" + missing + "\n",
		 0},
		{{"-C", stop}, DAEMON_START_LINE DAEMON_MAC_LINE "[morvo] stopped from " + stop + "\n", 0},
		{{"-C", quiet_stop}, DAEMON_START_LINE DAEMON_MAC_LINE, 0},
		{{"-u", "a", "-p", "b", "-g", "1", "-C", dir_.path()},
		 DAEMON_START_LINE DAEMON_MAC_LINE "[morvo] ERROR open File=" + dir_.path() + "\n",
		 0},
		{{"-u", "a", "-p", "b", "-g", "1", "-C", "/dev/zero"},
		 DAEMON_START_LINE DAEMON_MAC_LINE "[morvo] ERROR open File=/dev/zero\n",
		 0},
		{{"-u", "a", "-p", "b", "-g", "1", "-C", pipe},
		 DAEMON_START_LINE DAEMON_MAC_LINE "[morvo] ERROR open File=" + pipe + "\n",
		 0},
		{{"-C", stop_within},
		 DAEMON_START_LINE DAEMON_MAC_LINE "[morvo] stopped from " + stop_within + "\n",
		 0},
		{{"-C", stop_beyond},
		 DAEMON_START_LINE DAEMON_MAC_LINE "[morvo] ERROR Password not found\n"
						   "[morvo] ERROR GroupID not found\n" +
			 usage_text(10),
		 255},
		// With an argument, even a stray one, no settings file is read.
		{{"stray"},
		 DAEMON_START_LINE DAEMON_MAC_LINE
			 "[morvo] ERROR Username not found\n"
			 "[morvo] ERROR Password not found\n[morvo] ERROR GroupID not found\n" +
			 usage_text(10),
		 255},
	};
	for (const ExitCase &c : cases) {
		std::vector<std::string> command = {DAEMON_BINARY};
		command.insert(command.end(), c.args.begin(), c.args.end());
		std::string where = c.args.back();
		kit::ChildProcess daemon;
		ASSERT_TRUE(daemon.start(daemon_options(command))) << where;
		EXPECT_EQ(daemon.waitExit(WAIT_MS), c.status) << where;
		EXPECT_EQ(daemon.out(), c.out) << where;
	}
}

TEST_F(DaemonWithoutEth0, NoMacAddressEndsBeforeValidation)
{
	kit::ChildProcess daemon;
	ASSERT_TRUE(daemon.start(daemon_options({DAEMON_BINARY, "-p", "x"})));
	EXPECT_EQ(daemon.waitExit(WAIT_MS), 0);
	EXPECT_EQ(daemon.out(), DAEMON_START_LINE "[morvo] ERROR MAC not found\n");
	EXPECT_EQ(daemon.err(), "SIOCGIFHWADDR: No such device\n");
}

struct MacCase {
	const char *name;
	std::vector<std::vector<std::string>> links; // name, address, IPv4 or ""
	const char *line;
};

TEST_F(DaemonWithoutEth0, MacLookupWalksInterfacesThenFallsBackToEth0)
{
	const MacCase cases[] = {
		{"eth0 with IPv4", {{"eth0", DAEMON_TEST_MAC, "10.77.0.1/24"}}, DAEMON_MAC_LINE},
		{"eth0 without IPv4", {{"eth0", DAEMON_TEST_MAC, ""}}, DAEMON_MAC_LINE},
		{"lan1 listed first",
		 {{"eth0", DAEMON_TEST_MAC, ""}, {"lan1", "02:00:00:00:0a:07", "10.78.0.1/24"}},
		 "[morvo] MAC=020000000A07 by Interface=lan1\n"},
	};
	for (const MacCase &c : cases) {
		std::string why = kit::enterPrivateNetwork();
		for (const std::vector<std::string> &link : c.links)
			if (why.empty())
				why = kit::addVeth(link[0], link[1], link[2]);
		ASSERT_EQ(why, "") << c.name;
		kit::ChildProcess daemon;
		ASSERT_TRUE(daemon.start(daemon_options({DAEMON_BINARY, "-p", "x", "-d", "1"})));
		EXPECT_EQ(daemon.waitExit(WAIT_MS), 255) << c.name;
		EXPECT_EQ(daemon.out().substr(0, strlen(DAEMON_START_LINE) + strlen(c.line)),
			  std::string(DAEMON_START_LINE) + c.line)
			<< c.name;
		EXPECT_EQ(daemon.err(), "") << c.name;
	}
}

TEST_F(DaemonProcess, WithoutArgumentsReadsTheDefaultSettingsFile)
{
	kit::LoopbackHttpServer server(server_reply("HTTP/1.1 200 OK", ""));
	// The file lies over /etc/morvo.conf in the daemon's own mount namespace;
	// the daemon itself is started without any argument.
	kit::ChildOptions options = daemon_options({DAEMON_BINARY});
	options.namespaces.files = {
		{"/etc/morvo.conf", "USERNAME=etcuser\nPASSNAME=pw\nGROUPID=4\nSERVERNAME=" + server.url() + "\n"}};
	kit::ChildProcess daemon;
	ASSERT_TRUE(daemon.start(options));
	ASSERT_TRUE(server.waitForRequests(1, WAIT_MS)) << daemon.out() << daemon.err();
	EXPECT_TRUE(daemon.waitForStdout("[morvo] next Update in 10 min\n", WAIT_MS));
	EXPECT_NE(daemon.out().find("[morvo] Username='etcuser'\n[morvo] Password='pw'\n[morvo] GroupID=4\n"),
		  std::string::npos)
		<< daemon.out();
}

TEST_F(DaemonProcess, SecondInstanceIsRefusedAndTheFirstRunsOn)
{
	kit::LoopbackHttpServer server(server_reply("HTTP/1.1 200 OK", ""));
	// One PID namespace for both: a shell starts the first daemon, waits for
	// the go from this test, then starts a second one with -h, which is not
	// even looked at because the instance check comes first.
	kit::ChildOptions options =
		daemon_options({"sh", "-c",
				"\"$0\" \"$@\" & first=$!; read go; "
				"\"$0\" -h; echo \"second exit=$?\"; "
				"kill -0 $first && echo 'first alive'",
				DAEMON_BINARY, "-u", "bob", "-p", "pw", "-g", "1", "-s", server.url()});
	options.pipeStdin = true;
	kit::ChildProcess shell;
	ASSERT_TRUE(shell.start(options));
	ASSERT_TRUE(server.waitForRequests(1, WAIT_MS)) << shell.out() << shell.err();
	ASSERT_TRUE(shell.waitForStdout("[morvo] next Update in 10 min\n", WAIT_MS));
	size_t before = shell.out().size();
	shell.writeStdin("go\n");
	EXPECT_EQ(shell.waitExit(WAIT_MS), 0);
	EXPECT_EQ(shell.out().substr(before),
		  DAEMON_START_LINE "[morvo] only one instance\nsecond exit=255\nfirst alive\n");
	EXPECT_FALSE(server.waitForRequests(2, 200)); // no second report
}

TEST_F(DaemonProcess, LevelTwoAlsoWritesPlainTextToTheSystemLog)
{
	// The daemon's own mount namespace gets a /dev whose log socket is ours.
	std::string socket_path = dir_.path() + "/log";
	int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	struct sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
	ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

	kit::LoopbackHttpServer server(server_reply("HTTP/1.1 200 OK", ""));
	kit::ChildProcess daemon;
	ASSERT_TRUE(daemon.start(daemon_options(
		{"sh", "-c",
		 "log=$1; shift; mount -t tmpfs tmpfs /dev && ln -s \"$log\" /dev/log && exec \"$0\" \"$@\"",
		 DAEMON_BINARY, socket_path, "-d", "2", "-u", "50%s", "-p", "pw", "-g", "1", "-s", server.url()})));
	ASSERT_TRUE(daemon.waitForStdout("[morvo] next Update in 10 min\n", WAIT_MS)) << daemon.out() << daemon.err();

	// Each line goes to standard output first, then to the system log.
	struct timeval patience = {WAIT_MS / 1000, 0};
	setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
	std::string messages;
	char buf[2048];
	ssize_t n;
	while (messages.find("next Update") == std::string::npos && (n = recv(sock, buf, sizeof buf, 0)) > 0)
		messages += std::string(buf, (size_t)n) + "\n";
	daemon.kill();
	close(sock);
	// Priority 15 is user.debug; the '%' reaches the log as it is.
	EXPECT_NE(messages.find("<15>"), std::string::npos) << messages;
	EXPECT_NE(messages.find("[morvo] MAC=001A2B3C4D5E by Interface=eth0"), std::string::npos) << messages;
	EXPECT_NE(messages.find("[morvo] Username='50%s'"), std::string::npos) << messages;
	EXPECT_NE(messages.find("[morvo] next Update in 10 min"), std::string::npos) << messages;
	// The start line is logged at the initial level 1, before -d 2.
	EXPECT_EQ(messages.find("started..."), std::string::npos) << messages;
}

} // namespace
