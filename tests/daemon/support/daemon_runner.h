// Starts the real daemon for process tests: each in a PID namespace of its
// own, so that its instance check sees no other copy, in the network
// namespace of the test.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"

#define DAEMON_START_LINE "[morvo] v0.1.6 started...\n"
#define DAEMON_TEST_MAC "00:1a:2b:3c:4d:5e"
#define DAEMON_MAC_LINE "[morvo] MAC=001A2B3C4D5E by Interface=eth0\n"

// The command run as PID 1 of a new PID namespace with its own /proc; it is
// killed when the test kills the unshare process.
std::vector<std::string> in_pid_namespace(const std::vector<std::string> &command);

// Options for a daemon command: the test's environment without http_proxy,
// plus extra_env ("NAME=value").
ChildOptions daemon_options(const std::vector<std::string> &command, const std::vector<std::string> &extra_env = {});

// Empty when private PID namespaces can be made here, else why not.
std::string pid_namespace_problem();

// The usage text with the given minutes on its interval line.
std::string usage_text(int minutes);

// The uname name and release as the daemon reports them: "name-release".
std::string system_identity();

// A temporary directory for one test, removed with what it holds.
class TempDir {
public:
	TempDir();
	~TempDir();
	const std::string &path() const { return path_; }
	std::string write(const std::string &name, const std::string &content) const;

private:
	std::string path_;
};
