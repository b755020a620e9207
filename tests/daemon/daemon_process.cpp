// Starting the real daemon for process tests, and its usage text.
#include "daemon_process.h"

#include "build_config.h"
#include "support/net_namespace.h"

// Leaves stdin, stdout and the file layout to the caller; only the PID namespace, the proxy
// variables and extra_env are set here, and tests that want a proxy pass http_proxy through
// extra_env.
kit::ChildOptions daemon_options(const std::vector<std::string> &command, const std::vector<std::string> &extra_env)
{
	kit::ChildOptions options;
	options.argv = command;
	options.namespaces.pid = true;
	options.unsetEnv = kit::proxyVariables;
	options.env = extra_env;
	return options;
}

std::string usage_text(int minutes)
{
	return "\nUsage: morvo [OPTION]...\n"
	       "\t -u (username)\n"
	       "\t -p (password)\n"
	       "\t -g (groupID)\n"
	       "\t -s (uptime server, default=" MORVO_SERVER_URL
	       ")\n"
	       "\t -i (interval in min, default=" +
	       std::to_string(minutes) +
	       ")\n"
	       "\t -d (debuglevel 0=none, 1=console, 2=console+syslog, default=1)\n"
	       "\t -C (configuration file, default=/etc/morvo.conf)\n"
	       "\t -D (description, default=none)\n"
	       "\n";
}

void DaemonProcess::SetUp()
{
	// With eth0 wanted, the test's network namespace gets an eth0 whose address DAEMON_MAC_LINE
	// spells, plus an IPv4 address; otherwise only loopback exists. A non-empty result is the
	// reason it could not be made.
	std::string why =
		with_eth0_ ? kit::enterPrivateNetwork(DAEMON_TEST_MAC, "10.77.0.1/24") : kit::enterPrivateNetwork();
	// Only once the network is in place, a trial option set for the command true checks that the
	// child's namespaces can be made; any reason skips the test instead of failing it.
	if (why.empty())
		why = kit::namespaceProblem(daemon_options({"true"}).namespaces);
	if (!why.empty())
		GTEST_SKIP() << why;
}
