// Runs a program as a child process with its output captured, for tests that
// drive the real daemon and the system tools around it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildOptions {
	std::vector<std::string> argv;
	std::vector<std::string> env; // the whole environment of the child
	bool pipe_stdin = false;      // otherwise standard input is /dev/null
	std::string stdout_file;      // standard output to this file instead of a pipe
};

class ChildProcess {
public:
	ChildProcess() = default;
	ChildProcess(const ChildProcess &) = delete;
	ChildProcess &operator=(const ChildProcess &) = delete;
	~ChildProcess(); // kills a child that still runs

	bool start(const ChildOptions &options);
	// Reads output until standard output holds needle; false after timeout_ms.
	bool wait_for_stdout(const std::string &needle, int timeout_ms);
	// Reads output until the child ends. Returns its exit status, 128 + the
	// signal number when a signal ended it, or -1 when it still runs.
	int wait_exit(int timeout_ms);
	// Reads whatever output arrives within timeout_ms.
	void collect(int timeout_ms);
	bool running();
	void write_stdin(const std::string &text);
	void kill();

	const std::string &out() const { return out_; }
	const std::string &err() const { return err_; }

private:
	void pump(int timeout_ms);

	pid_t pid_ = -1;
	int status_ = -1;
	int stdin_fd_ = -1;
	int stdout_fd_ = -1;
	int stderr_fd_ = -1;
	std::string out_;
	std::string err_;
};

// This process's environment without the variables named in drop.
std::vector<std::string> environment_without(const std::vector<std::string> &drop);

// Runs a command to its end (at most 10 s); returns its exit status and puts
// its standard error into *err when given.
int run_command(const std::vector<std::string> &argv, std::string *err = nullptr);
