// The server's side of quintara-admin: a thread that looks for the
// operator's changes to the database every kAdminChangePollMilliseconds, so
// that pages, documents and password checks follow them, and logs each.
#pragma once

#include "store/stats_store.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quintara {

class AdminChangeWatch {
 public:
  explicit AdminChangeWatch(StatsStore &store, int poll_ms = kAdminChangePollMilliseconds);
  ~AdminChangeWatch();
  AdminChangeWatch(const AdminChangeWatch &) = delete;
  AdminChangeWatch &operator=(const AdminChangeWatch &) = delete;

 private:
  void run();

  StatsStore &store_;
  int poll_ms_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is ready
};

}  // namespace quintara
