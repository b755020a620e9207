// Runs quintara-server as a child process on a loopback port of the kernel's
// choice, for tests, the benchmark and scripts that need a real server.
#pragma once

#include "report_client.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace quintara {

class ServerProcess {
 public:
  // Starts `binary` with `arguments` (which should listen on port 0) and
  // waits for its "listening on http://ADDRESS:PORT" line; throws
  // std::runtime_error when it does not come.
  ServerProcess(const std::string &binary, const std::vector<std::string> &arguments);
  ~ServerProcess();  // SIGKILL if still running
  ServerProcess(const ServerProcess &) = delete;
  ServerProcess &operator=(const ServerProcess &) = delete;

  const HttpEndpoint &endpoint() const { return endpoint_; }
  pid_t pid() const { return pid_; }

  // Sends the signal and waits; returns the wait status.
  int stop(int signal_number);

  // Peak resident set size in KiB (VmHWM), 0 when it cannot be read.
  long peak_rss_kib() const;

 private:
  pid_t pid_ = -1;
  HttpEndpoint endpoint_;
};

}  // namespace quintara
