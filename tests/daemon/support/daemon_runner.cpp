// Starts the real daemon for process tests in PID namespaces of its own.
#include "daemon_runner.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "build_config.h"

std::vector<std::string> in_pid_namespace(const std::vector<std::string> &command)
{
	// The command follows the options, so unshare takes its first word as the program to run and
	// passes the rest to it as arguments.
	std::vector<std::string> argv = {"unshare", "--pid", "--fork", "--mount-proc", "--kill-child"};
	argv.insert(argv.end(), command.begin(), command.end());
	return argv;
}

ChildOptions daemon_options(const std::vector<std::string> &command, const std::vector<std::string> &extra_env)
{
	ChildOptions options;
	options.argv = in_pid_namespace(command);
	// http_proxy is dropped before extra_env is added, so a test that wants a proxy gives it back
	// through extra_env as the only http_proxy entry.
	options.env = environment_without({"http_proxy"});
	options.env.insert(options.env.end(), extra_env.begin(), extra_env.end());
	return options;
}

std::string pid_namespace_problem()
{
	if (geteuid() != 0)
		return "needs root for private PID namespaces";
	std::string err;
	// The "true" command succeeds only when unshare could make the namespace and mount its /proc;
	// err then holds what unshare printed on failure.
	if (run_command(in_pid_namespace({"true"}), &err) != 0)
		return "unshare --pid --fork --mount-proc does not work here: " + err;
	return "";
}

std::string usage_text(int minutes)
{
	// The literals up to the interval line join into one, with MORVO_SERVER_URL spliced in as a
	// literal; adding std::to_string makes the rest std::string concatenation, so for 10 minutes
	// the line reads "\t -i (interval in min, default=10)".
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

std::string system_identity()
{
	struct utsname uts;
	uname(&uts);
	// A Linux 2.6.9 kernel gives "Linux-2.6.9".
	return std::string(uts.sysname) + "-" + uts.release;
}

TempDir::TempDir()
{
	char dir[] = "/tmp/daemon-test-XXXXXX";
	// mkdtemp replaces the X's in dir itself; on failure path_ stays empty and the destructor
	// removes nothing.
	if (mkdtemp(dir) != nullptr)
		path_ = dir;
}

TempDir::~TempDir()
{
	if (!path_.empty())
		run_command({"rm", "-rf", path_});
}

std::string TempDir::write(const std::string &name, const std::string &content) const
{
	std::string file = path_ + "/" + name;
	FILE *out = fopen(file.c_str(), "w");
	if (out != nullptr) {
		// The content is written byte for byte, with nothing added.
		fwrite(content.data(), 1, content.size(), out);
		fclose(out);
	}
	return file;
}
