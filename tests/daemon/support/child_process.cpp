// Runs a program as a child process with its output captured.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

// The process's own environment, copied by environment_without.
extern char **environ;

namespace {

// A monotonic clock, so that changes of the wall clock do not move the deadlines built from it.
long long now_ms()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// The pointers point into texts, so texts must outlive the result and stay unchanged; the last
// entry is null, as execvpe needs.
std::vector<char *> c_strings(const std::vector<std::string> &texts)
{
	std::vector<char *> out;
	for (const std::string &text : texts)
		out.push_back(const_cast<char *>(text.c_str()));
	out.push_back(nullptr);
	return out;
}

} // namespace

// Kills and reaps a child still running, then closes the parent's ends of the pipes.
ChildProcess::~ChildProcess()
{
	kill();
	for (int fd : {stdin_fd_, stdout_fd_, stderr_fd_})
		if (fd >= 0)
			close(fd);
}

bool ChildProcess::start(const ChildOptions &options)
{
	int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
	// Stderr is always piped; stdin only when the options ask for it.
	if ((options.pipe_stdin && pipe2(in, O_CLOEXEC) != 0) || pipe2(err, O_CLOEXEC) != 0)
		return false;
	int out_fd = -1;
	if (options.stdout_file.empty()) {
		if (pipe2(out, O_CLOEXEC) != 0)
			return false;
	} else {
		out_fd = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		if (out_fd < 0)
			return false;
	}
	// Without a stdin pipe the child reads from /dev/null and sees end of file at once.
	int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);

	// Everything the child needs is prepared before fork: after it only
	// async-signal-safe calls are allowed.
	std::vector<char *> argv = c_strings(options.argv);
	std::vector<char *> envp = c_strings(options.env);

	pid_ = fork();
	if (pid_ == 0) {
		// dup2 gives descriptors 0 to 2 without close-on-exec, so they survive the exec while
		// every other descriptor made here closes.
		dup2(options.pipe_stdin ? in[0] : null_fd, 0);
		dup2(options.stdout_file.empty() ? out[1] : out_fd, 1);
		dup2(err[1], 2);
		execvpe(argv[0], argv.data(), envp.data());
		// Reached only when exec fails; 127 then becomes the exit status.
		_exit(127);
	}
	// The parent closes the child's ends so that a read sees end of file once the child and its
	// heirs have closed theirs.
	if (options.pipe_stdin) {
		close(in[0]);
		stdin_fd_ = in[1];
	}
	if (options.stdout_file.empty()) {
		close(out[1]);
		stdout_fd_ = out[0];
	} else {
		close(out_fd);
	}
	close(err[1]);
	stderr_fd_ = err[0];
	close(null_fd);
	// A failed fork leaves pid_ at -1 and gives false.
	return pid_ > 0;
}

// Waits up to timeout_ms for either pipe, then reads at most 4096 bytes from each ready one into
// out_ or err_; end of file or an error closes that pipe and marks it -1.
void ChildProcess::pump(int timeout_ms)
{
	struct pollfd fds[2];
	int n = 0;
	if (stdout_fd_ >= 0)
		fds[n++] = {stdout_fd_, POLLIN, 0};
	if (stderr_fd_ >= 0)
		fds[n++] = {stderr_fd_, POLLIN, 0};
	if (n == 0) {
		// With both pipes closed there is nothing to poll, so it sleeps for the time instead and
		// callers' loops still wait.
		usleep((useconds_t)timeout_ms * 1000);
		return;
	}
	if (poll(fds, (nfds_t)n, timeout_ms) <= 0)
		return;
	for (int i = 0; i < n; i++) {
		if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
			continue;
		char buf[4096];
		ssize_t got = read(fds[i].fd, buf, sizeof buf);
		bool is_out = fds[i].fd == stdout_fd_;
		if (got > 0) {
			(is_out ? out_ : err_).append(buf, (size_t)got);
		} else {
			close(fds[i].fd);
			(is_out ? stdout_fd_ : stderr_fd_) = -1;
		}
	}
}

// Reads for the whole time given, even when the child has already exited.
void ChildProcess::collect(int timeout_ms)
{
	long long deadline = now_ms() + timeout_ms;
	while (now_ms() < deadline)
		pump((int)(deadline - now_ms()));
}

bool ChildProcess::wait_for_stdout(const std::string &needle, int timeout_ms)
{
	long long deadline = now_ms() + timeout_ms;
	while (out_.find(needle) == std::string::npos) {
		if (now_ms() >= deadline)
			return false;
		pump(20);
	}
	return true;
}

// Reaps the child without blocking; the status is the exit code, or 128 plus the signal, so a
// child killed by SIGKILL (9) gives 137.
bool ChildProcess::running()
{
	if (pid_ <= 0)
		return false;
	int status;
	pid_t got = waitpid(pid_, &status, WNOHANG);
	if (got == pid_) {
		status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
		pid_ = -1;
		return false;
	}
	return true;
}

// Returns -1 when the child is still running at the deadline, without killing it.
int ChildProcess::wait_exit(int timeout_ms)
{
	long long deadline = now_ms() + timeout_ms;
	while (running()) {
		if (now_ms() >= deadline)
			return -1;
		pump(20);
	}
	// Take what is still in the pipes, without waiting for writers that
	// may have inherited them.
	long long drain = now_ms() + 500;
	while ((stdout_fd_ >= 0 || stderr_fd_ >= 0) && now_ms() < drain)
		pump(20);
	return status_;
}

void ChildProcess::write_stdin(const std::string &text)
{
	// A failed write is ignored.
	if (stdin_fd_ >= 0 && write(stdin_fd_, text.data(), text.size()) < 0)
		return;
}

// Waits for the killed child so that it does not stay a zombie.
void ChildProcess::kill()
{
	if (pid_ > 0) {
		::kill(pid_, SIGKILL);
		int status;
		waitpid(pid_, &status, 0);
		pid_ = -1;
	}
}

// A variable is dropped only when its whole name, the text before the first '=', equals an entry
// of drop.
std::vector<std::string> environment_without(const std::vector<std::string> &drop)
{
	std::vector<std::string> env;
	for (char **entry = environ; *entry != nullptr; entry++) {
		std::string text = *entry;
		std::string name = text.substr(0, text.find('='));
		bool dropped = false;
		for (const std::string &d : drop)
			dropped = dropped || d == name;
		if (!dropped)
			env.push_back(text);
	}
	return env;
}

// Runs argv with the full environment for at most 10 seconds and returns its exit status, or -1
// when it does not start or does not end in time; only stderr is handed back.
int run_command(const std::vector<std::string> &argv, std::string *err)
{
	ChildProcess child;
	ChildOptions options;
	options.argv = argv;
	options.env = environment_without({});
	if (!child.start(options))
		return -1;
	int status = child.wait_exit(10000);
	if (err != nullptr)
		*err = child.err();
	return status;
}
