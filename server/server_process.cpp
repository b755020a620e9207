// Child-process runner for quintara-server.
#include "server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace quintara {
namespace {

// The limit applies to each wait for one more byte, not to the whole line, so a child that writes
// slowly can take longer than this in total.
constexpr int kStartTimeoutMs = 10000;

// Reads the first line the child writes, up to the time-out.
std::string first_line(int fd) {
  std::string line;
  char c;
  // At most 256 bytes are read; anything after that on the line is left unread.
  while (line.size() < 256) {
    pollfd poller{fd, POLLIN, 0};
    int ready = poll(&poller, 1, kStartTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    // A time-out, a poll error, end of file (the child exited, or execv failed) or a newline ends
    // the line, and the newline is not kept.
    if (ready <= 0 || read(fd, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

}  // namespace

ServerProcess::ServerProcess(const std::string &binary, const std::vector<std::string> &arguments) {
  int out[2];
  // O_CLOEXEC keeps both ends from leaking into the executed program; dup2 gives standard output a
  // copy without that flag, so the child keeps it.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(binary.c_str()));
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    execv(binary.c_str(), argv.data());
    // 127 when execv fails: the parent then reads end of file and gets an empty line, which fails
    // the prefix check.
    _exit(127);
  }
  // Without closing the parent's write end, end of file would never come and a dead child would
  // cost the full time-out.
  close(out[1]);
  if (pid_ < 0) {
    close(out[0]);
    throw std::runtime_error("fork failed");
  }
  std::string line = first_line(out[0]);
  // The server writes nothing to standard output after this line.
  close(out[0]);

  const std::string prefix = "listening on http://";
  size_t colon = line.rfind(':');
  if (line.compare(0, prefix.size(), prefix) != 0 || colon == std::string::npos || colon < prefix.size()) {
    stop(SIGKILL);
    throw std::runtime_error("server did not start: '" + line + "'");
  }
  std::string host = line.substr(prefix.size(), colon - prefix.size());
  // Strips the brackets of an IPv6 literal: "[::1]" becomes "::1".
  if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  endpoint_.host = host;
  endpoint_.port = std::stoi(line.substr(colon + 1));
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) stop(SIGKILL);
}

int ServerProcess::stop(int signal_number) {
  int status = 0;
  if (pid_ <= 0) return status;
  kill(pid_, signal_number);
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

long ServerProcess::peak_rss_kib() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

}  // namespace quintara
