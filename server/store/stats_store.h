// The statistics database (tables in schema.h): SQLite in WAL mode, one
// writer that commits reports in groups (report_writer.h), readers in
// parallel beside it (read_queries.h).
#pragma once

#include "model/defaults.h"
#include "model/feeds.h"
#include "model/group.h"
#include "model/pages.h"
#include "model/statistics.h"
#include "protocol/report_fields.h"
#include "store/document_generations.h"
#include "store/report_policy.h"
#include "store/report_writer.h"
#include "store/verified_password_cache.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quintara {

struct StoreSettings {
  // The write-ahead log is copied into the database and cut to nothing once
  // it holds more than this after a commit; it stays below this plus one
  // transaction's pages.
  int64_t wal_checkpoint_bytes = int64_t{kDefaultWalCheckpointMib} << 20;
  int64_t writer_cache_bytes = 64 << 20;  // SQLite page cache of the writing connection
  ReportPolicy policy;
};

class StatsStore {
 public:
  // Opens or creates the database, and brings one of an older server up to
  // date (prepare_schema); throws std::runtime_error on failure.
  explicit StatsStore(std::string path, StoreSettings settings = StoreSettings());
  ~StatsStore();

  // Stores the reports in one transaction, in order, and returns a result for
  // each once it has committed. Throws std::runtime_error when the database
  // fails; then none of them is stored.
  std::vector<ReportResult> record_reports(const std::vector<TimedReport> &reports);
  ReportResult record_report(const BoxReport &report, int64_t now);
  void describe_group(int32_t id, const std::string &description);
  // At start, before any report. With a groups file (`listed`), its groups
  // are the only ones: they are written, every other group is set aside and
  // reports make no new ones. Without one, a database holding more than
  // max_groups keeps the max_groups with the most boxes. A group set aside
  // loses its row only: its boxes stay, and count again if it comes back.
  // Returns how many were set aside.
  int settle_groups(const std::optional<std::vector<GroupInfo>> &listed);

  // Each read from one snapshot. `seen_since`: boxes last seen before it are
  // not reporting now, and out of the uptime ranking.
  std::optional<int32_t> group_of_user(const std::string &user);
  StatisticsDocumentData statistics(std::optional<int32_t> group, int limit, int64_t seen_since);
  // None when the group, user or box is not known.
  FrontPageData front_page(int64_t seen_since);
  std::optional<GroupPageData> group_page(int32_t group, int limit, int64_t seen_since);
  std::optional<UserPageData> user_page(const std::string &user, int64_t seen_since, int64_t page = 1);
  std::optional<BoxPageData> box_page(const std::string &name, int64_t seen_since, int64_t page = 1);
  std::optional<UserListData> user_list(int64_t page);
  SearchData search(const std::string &text, int limit, int64_t seen_since);
  // A box alone, for its badge; the feeds of a user and of a group, whose
  // boxes stop reporting `window` seconds after their last report. None when
  // the box, user or group is not known.
  std::optional<WebBox> box(const std::string &name, int64_t seen_since);
  std::optional<FeedData> user_feed(const std::string &user, int64_t seen_since, int64_t window);
  std::optional<FeedData> group_feed(int32_t group, int64_t seen_since, int64_t window);

  const DocumentGenerations &generations() const { return generations_; }

  // Looks whether quintara-admin changed the database since the last look
  // (or since the store opened it). If so, every document is stale and every
  // remembered password is checked again, and the result is the last
  // change's description for the server's log; otherwise none.
  std::optional<std::string> follow_admin_changes();

 private:
  struct Writer;
  struct Reader;
  Writer &writer();
  void checkpoint_if_due(Writer &writer);
  std::unique_ptr<Reader> borrow_reader();
  void give_back(std::unique_ptr<Reader> reader);
  template <typename Read>
  auto read(Read read);

  std::string path_;
  StoreSettings settings_;
  // Before the writer, which keeps a reference to them.
  VerifiedPasswordCache passwords_;
  ClientLimits limits_;
  DocumentGenerations generations_;
  std::mutex writer_mutex_;
  std::unique_ptr<Writer> writer_;  // none after a failure: opened afresh for the next transaction
  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<Reader>> idle_readers_;
  std::mutex admin_mutex_;
  int64_t admin_serial_ = -1;  // the change counter last seen; -1 before the first look
};

}  // namespace quintara
