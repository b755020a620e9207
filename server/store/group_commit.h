// Group commit of reports: request threads queue their reports, one writer
// thread takes everything queued, stores it in one transaction in arrival
// order and only after the commit tells each report's caller its result.
// The writer is the only thread that waits for the disk.
#pragma once

#include "model/defaults.h"
#include "store/stats_store.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quintara {

struct CommitOutcome {
  bool committed = false;
  ReportResult result;  // when committed
  std::string failure;  // why not
};

class GroupCommitWriter {
 public:
  // Called on the writer thread; must not block.
  using Done = std::function<void(const CommitOutcome &)>;
  // Told of each transaction on the writer thread, before its reports are
  // answered: how many reports it held and how long storing and committing
  // them took, also when it failed. Must not block.
  using BatchObserver = std::function<void(size_t reports, std::chrono::nanoseconds took)>;

  explicit GroupCommitWriter(StatsStore &store, size_t max_reports_per_transaction = kDefaultReportsPerTransaction,
                             BatchObserver observer = nullptr);
  ~GroupCommitWriter();
  GroupCommitWriter(const GroupCommitWriter &) = delete;
  GroupCommitWriter &operator=(const GroupCommitWriter &) = delete;

  // False, and `done` is not called, once the writer has stopped.
  bool submit(TimedReport report, Done done);
  // Stores and answers what is queued, then ends the writer thread.
  void stop();

 private:
  struct Item {
    TimedReport report;
    Done done;
  };
  void run();

  StatsStore &store_;
  size_t max_batch_;
  BatchObserver observer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Item> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quintara
