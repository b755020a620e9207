// A steady load of box reports on a server, from client threads of their
// own, that remembers what the server acknowledged: for the tests that change
// or copy the database while reports keep arriving and then look that no
// acknowledged report was lost.
#pragma once

#include "fleet/report_client.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quintara {

class ReportLoad {
 public:
  // `threads` clients, each with `boxes` boxes of its own user
  // "loader<N>" in group 1, report one box after the other, every report
  // 1 s more uptime than the box's last.
  ReportLoad(HttpEndpoint server, int threads = 2, int boxes = 8);
  ~ReportLoad();  // stops
  void stop();

  // MAC to the uptime of the box's last report answered 200.
  std::map<std::string, int64_t> acknowledged() const;
  long acknowledged_count() const { return count_; }
  long refused_count() const { return refused_; }
  // Waits until at least `more` further reports were acknowledged; false
  // after timeout_ms.
  bool wait_for_more(long more, int timeout_ms = 10000) const;
  // The MAC of box `index` of client `thread`.
  static std::string mac(int thread, int index);

 private:
  void run(int thread);

  HttpEndpoint server_;
  int boxes_;
  std::atomic<bool> stopping_{false};
  std::atomic<long> count_{0};
  std::atomic<long> refused_{0};
  mutable std::mutex mutex_;
  std::map<std::string, int64_t> acknowledged_;
  std::vector<std::thread> threads_;
};

}  // namespace quintara
