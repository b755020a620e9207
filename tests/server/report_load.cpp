// Reports from client threads, with their acknowledgements kept.
#include "report_load.h"

#include "sample_reports.h"
#include "support/wait_until.h"

#include <cstdio>

namespace quintara {

// The threads start reporting before the constructor returns. They read server_ and boxes_, which
// the initialiser list has already set, and they use `this`, so the destructor's call to stop must
// join them before the members go.
ReportLoad::ReportLoad(HttpEndpoint server, int threads, int boxes) : server_(std::move(server)), boxes_(boxes) {
  for (int thread = 0; thread < threads; ++thread) threads_.emplace_back([this, thread] { run(thread); });
}

ReportLoad::~ReportLoad() { stop(); }

void ReportLoad::stop() {
  // run checks stopping_ between reports, so each join waits at most for the report its thread has
  // in flight. A second call finds nothing joinable.
  stopping_ = true;
  for (std::thread &thread : threads_)
    if (thread.joinable()) thread.join();
}

std::string ReportLoad::mac(int thread, int index) {
  char text[13];
  // Twelve hex digits and the terminator fill text exactly: thread 1, box 10 gives "0400" + "0001"
  // + "000A", that is "04000001000A".
  std::snprintf(text, sizeof text, "0400%04X%04X", thread, index);
  return text;
}

void ReportLoad::run(int thread) {
  for (int64_t uptime = 1000; !stopping_; ++uptime)
    for (int index = 0; index < boxes_ && !stopping_; ++index) {
      BoxReport report = sample_box(mac(thread, index), "loader" + std::to_string(thread), 1, uptime);
      if (report_status(server_, report) == 200) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The map is guarded by mutex_ because acknowledged() copies it from the test's thread.
        // count_ is atomic and is read without the lock.
        acknowledged_[report.mac] = uptime;
        ++count_;
      } else {
        ++refused_;
      }
    }
}

std::map<std::string, int64_t> ReportLoad::acknowledged() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return acknowledged_;
}

bool ReportLoad::wait_for_more(long more, int timeout_ms) const {
  // The target is fixed from the count at the call: with 40 acknowledged and `more` 16, it waits
  // for 56, however many arrive meanwhile.
  const long target = count_ + more;
  return kit::waitUntil([&] { return count_ >= target; }, timeout_ms);
}

}  // namespace quintara
