// The group-commit writer: reports queued together are stored in one
// transaction in the order they came, each checked against what the ones
// before it stored, and each answered only once its transaction has
// committed.
#include "store/group_commit.h"
#include "sample_reports.h"
#include "store/password_hash.h"
#include "store/sqlite_handle.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace quintara {
namespace {

TimedReport report_of(const std::string &mac, const std::string &password) {
  TimedReport timed{sample_box(mac, "shared", 3, 60), 1700000000, std::string()};
  timed.report.password = password;
  return timed;
}

TEST(GroupCommit, ReportsAreCheckedInArrivalOrderAndAnsweredAfterTheCommit) {
  kit::ScratchDir dir;
  StatsStore store(dir.file("stats.db"));
  SqliteConnection observer(dir.file("stats.db"));
  GroupCommitWriter writer(store);

  // The first report registers the user; later ones with another password
  // are refused, those with the first one stored.
  const char *passwords[] = {"first", "second", "first", "third", "first"};
  const ReportOutcome expected[] = {ReportOutcome::Stored, ReportOutcome::WrongPassword, ReportOutcome::Stored,
                                    ReportOutcome::WrongPassword, ReportOutcome::Stored};
  std::mutex mutex;
  std::vector<std::promise<CommitOutcome>> outcomes(5);
  std::vector<bool> visible_when_answered(5, false);
  for (size_t i = 0; i < 5; ++i) {
    std::string mac = "001A2B3C5A0" + std::to_string(i);
    ASSERT_TRUE(writer.submit(report_of(mac, passwords[i]), [&, i, mac](const CommitOutcome &outcome) {
      // Another connection already sees the stored row: the answer comes
      // after the commit.
      SqliteStatement row(observer, "SELECT count(*) FROM boxes WHERE mac = ?1");
      row.bind(1, std::string_view(mac));
      std::lock_guard<std::mutex> lock(mutex);
      visible_when_answered[i] = row.step() && row.integer(0) == 1;
      row.reset();
      outcomes[i].set_value(outcome);
    }));
  }
  for (size_t i = 0; i < 5; ++i) {
    CommitOutcome outcome = outcomes[i].get_future().get();
    ASSERT_TRUE(outcome.committed) << outcome.failure;
    EXPECT_EQ(static_cast<int>(outcome.result.outcome), static_cast<int>(expected[i])) << i;
    EXPECT_EQ(visible_when_answered[i], expected[i] == ReportOutcome::Stored) << i;
  }

  writer.stop();
  EXPECT_FALSE(writer.submit(report_of("001A2B3C5A09", "first"), [](const CommitOutcome &) {}));
}

TEST(GroupCommit, APasswordIsHashedOnceForAllTheReportsOfOneTransaction) {
  kit::ScratchDir dir;
  { StatsStore(dir.file("stats.db")).record_report(report_of("001A2B3C5B00", "first").report, 1700000000); }
  // After a start nothing is remembered: a user's boxes reporting together,
  // and a guesser trying one password twice, each cost one hash.
  StatsStore store(dir.file("stats.db"));
  std::vector<TimedReport> batch;
  for (int i = 1; i <= 8; ++i) batch.push_back(report_of("001A2B3C5B0" + std::to_string(i), "first"));
  batch.push_back(report_of("001A2B3C5B10", "guess"));
  batch.push_back(report_of("001A2B3C5B11", "guess"));
  const uint64_t before = password_hashes_checked();
  std::vector<ReportResult> results = store.record_reports(batch);
  EXPECT_EQ(password_hashes_checked() - before, 2u);
  for (size_t i = 0; i < results.size(); ++i)
    EXPECT_EQ(static_cast<int>(results[i].outcome),
              static_cast<int>(i < 8 ? ReportOutcome::Stored : ReportOutcome::WrongPassword))
        << i;
}

}  // namespace
}  // namespace quintara
