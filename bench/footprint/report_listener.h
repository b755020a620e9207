// A loopback HTTP listener that takes reports and answers each one at once
// with "200 OK" and an empty chunked body, counting them.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace footprint {

class ReportListener {
 public:
  ReportListener();  // listens on 127.0.0.1 at a free port
  ~ReportListener();
  ReportListener(const ReportListener &) = delete;
  ReportListener &operator=(const ReportListener &) = delete;

  int port() const { return port_; }
  long reports() const { return reports_.load(); }

  // Waits until at least `count` reports have arrived; false after `seconds`.
  bool wait_for(long count, double seconds) const;

 private:
  void serve();

  int socket_ = -1;
  int port_ = 0;
  std::atomic<long> reports_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace footprint
