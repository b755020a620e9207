// Polling the database for the operator's changes.
#include "service/admin_change_watch.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

namespace quintara {

AdminChangeWatch::AdminChangeWatch(StatsStore &store, int poll_ms)
    : store_(store), poll_ms_(poll_ms), thread_([this] { run(); }) {}

AdminChangeWatch::~AdminChangeWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void AdminChangeWatch::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate makes wait_for return true only once stopping_ is set; a plain time-out returns
  // false and starts one look, so the first look comes poll_ms_ after start.
  while (!wake_.wait_for(lock, std::chrono::milliseconds(poll_ms_), [this] { return stopping_; })) {
    // The mutex is released during the database work, so the destructor waits at most for the look
    // in progress.
    lock.unlock();
    try {
      if (std::optional<std::string> change = store_.follow_admin_changes())
        std::fprintf(stderr, "quintara-server: quintara-admin changed the database: %s\n", change->c_str());
    } catch (const std::exception &error) {
      // A busy or failing disk: the next look tries again.
      std::fprintf(stderr, "quintara-server: cannot look for quintara-admin's changes: %s\n", error.what());
    }
    lock.lock();
  }
}

}  // namespace quintara
