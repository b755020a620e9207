// Private network namespaces for tests, set up with unshare(2) and ip(8).
#include "net_namespace.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "child_process.h"

namespace {

std::string ip(const std::vector<std::string> &args)
{
	// Gives an empty text on status 0, else the whole command, its status and its standard error,
	// e.g. "ip link set lo up failed (1): ...".
	std::vector<std::string> argv = {"ip"};
	argv.insert(argv.end(), args.begin(), args.end());
	std::string err;
	int status = run_command(argv, &err);
	if (status == 0)
		return "";
	std::string command;
	for (const std::string &a : argv)
		command += a + " ";
	return command + "failed (" + std::to_string(status) + "): " + err;
}

} // namespace

std::string enter_private_network()
{
	if (geteuid() != 0)
		return "needs root to create a network namespace";
	if (unshare(CLONE_NEWNET) != 0)
		return std::string("unshare(CLONE_NEWNET) failed: ") + strerror(errno);
	// Loopback in a new network namespace starts down.
	return ip({"link", "set", "lo", "up"});
}

std::string add_veth(const std::string &name, const std::string &mac, const std::string &ipv4_cidr)
{
	std::string peer = name + "-peer";
	// Each step runs only after the earlier ones succeeded, so the first failure's reason is
	// returned; the peer end stays in this namespace and the address is set before the link comes
	// up.
	std::string why = ip({"link", "add", name, "type", "veth", "peer", "name", peer});
	if (why.empty())
		why = ip({"link", "set", name, "address", mac});
	if (why.empty() && !ipv4_cidr.empty())
		why = ip({"addr", "add", ipv4_cidr, "dev", name});
	if (why.empty())
		why = ip({"link", "set", name, "up"});
	return why;
}
