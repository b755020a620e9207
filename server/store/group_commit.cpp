// The group-commit writer thread.
#include "store/group_commit.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

namespace quintara {

// max_batch_ is at least 1. A zero would make run take nothing from a non-empty queue: the wait
// would return at once, and it would loop forever without storing anything.
GroupCommitWriter::GroupCommitWriter(StatsStore &store, size_t max_reports_per_transaction, BatchObserver observer)
    : store_(store),
      max_batch_(max_reports_per_transaction > 0 ? max_reports_per_transaction : 1),
      observer_(std::move(observer)) {
  // The thread starts in the body, after every member it reads has been constructed.
  thread_ = std::thread([this] { run(); });
}

// Stopping here means every queued report is stored and answered before the members are destroyed.
GroupCommitWriter::~GroupCommitWriter() { stop(); }

bool GroupCommitWriter::submit(TimedReport report, Done done) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once stopping_ is set nothing more is queued, so when run finds the queue empty, that stays
    // true and it can return.
    if (stopping_) return false;
    first = queue_.empty();
    queue_.push_back({std::move(report), std::move(done)});
  }
  // The writer waits only on an empty queue; while it works it finds the
  // later reports itself.
  if (first) wake_.notify_one();
  return true;
}

void GroupCommitWriter::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void GroupCommitWriter::run() {
  std::vector<Item> batch;
  std::vector<TimedReport> reports;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything answered
      size_t take = std::min(queue_.size(), max_batch_);
      // Takes the oldest reports, at most max_batch_ of them. For example, 250 queued with a
      // maximum of 100 become transactions of 100, 100 and 50, in arrival order. The lock is
      // released before storing, so submitters never wait for the disk.
      batch.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.begin() + take));
      queue_.erase(queue_.begin(), queue_.begin() + take);
    }
    reports.clear();
    for (Item &item : batch) reports.push_back(std::move(item.report));
    CommitOutcome outcome;
    std::vector<ReportResult> results;
    const auto started = std::chrono::steady_clock::now();
    try {
      results = store_.record_reports(reports);
      outcome.committed = true;
    } catch (const std::exception &error) {
      // A failed transaction answers every report in the batch with committed false and the same
      // failure text. results is read only when committed, and then index by index, as the reports
      // were passed.
      outcome.failure = error.what();
    }
    if (observer_) observer_(batch.size(), std::chrono::steady_clock::now() - started);
    for (size_t i = 0; i < batch.size(); ++i) {
      if (outcome.committed) outcome.result = results[i];
      batch[i].done(outcome);
    }
    batch.clear();
  }
}

}  // namespace quintara
