// The statistics database: users with a salted hash of their first password,
// groups with their descriptions, and one row per box (by MAC) with its last
// report and its best uptime. SQLite in WAL mode: one writer that commits
// reports in groups, readers in parallel beside it.
#pragma once

#include "protocol/report_fields.h"
#include "store/document_generations.h"
#include "store/verified_password_cache.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quintara {

class SqliteConnection;
struct FrontPageData;
struct GroupPageData;
struct UserPageData;
struct BoxPageData;

struct GroupInfo {
  int32_t id = 0;
  std::string description;
};

struct RankedBox {
  std::string user;
  int64_t uptime = 0;
  int64_t record = 0;
  std::string os;
  std::string description;
  int32_t group = 0;
  int64_t last_seen = 0;  // seconds since the epoch
};

struct Statistics {
  int64_t devices = 0;
  int64_t users = 0;
  int64_t groups = 0;
  std::vector<GroupInfo> group_list;
  std::optional<int32_t> group;           // the group the rankings are of
  std::vector<RankedBox> uptime_ranking;  // boxes seen lately, longest uptime first
  std::vector<RankedBox> record_ranking;  // all boxes, best record first
};

// Which rankings a document asks for: those of the group it shows.
struct RankingRequest {
  std::optional<int32_t> group;
  int limit = 10;
  int64_t seen_since = 0;  // boxes last seen before this are out of the uptime ranking
};

enum class ReportOutcome { Stored, WrongPassword };

struct ReportResult {
  ReportOutcome outcome = ReportOutcome::Stored;
  int64_t uptime = 0;
  int64_t record = 0;
  bool rebooted = false;
};

struct TimedReport {
  BoxReport report;
  int64_t now = 0;  // seconds since the epoch when it arrived
};

struct StoreSettings {
  // The write-ahead log is copied into the database and cut to nothing once
  // it holds more than this after a commit; it stays below this plus one
  // transaction's pages.
  int64_t wal_checkpoint_bytes = 16 << 20;
  int64_t writer_cache_bytes = 64 << 20;  // SQLite page cache of the writing connection
};

class StatsStore {
 public:
  // Opens or creates the database, and replaces clear passwords of an older
  // database by their hashes; throws std::runtime_error on failure.
  explicit StatsStore(std::string path, StoreSettings settings = StoreSettings());
  ~StatsStore();

  // Stores the reports in one transaction, in order, and returns a result for
  // each once it has committed. Throws std::runtime_error when the database
  // fails; then none of them is stored.
  std::vector<ReportResult> record_reports(const std::vector<TimedReport> &reports);
  ReportResult record_report(const BoxReport &report, int64_t now);
  void describe_group(int32_t id, const std::string &description);

  // The group of the user's most recently seen box.
  std::optional<int32_t> group_of_user(const std::string &user);
  Statistics statistics(const RankingRequest &request);

  // What the web shows (web_reads.h), each from one snapshot; none when the
  // group, user or box is not known. `seen_since` as in RankingRequest.
  FrontPageData front_page(int64_t seen_since);
  std::optional<GroupPageData> group_page(int32_t group, int limit, int64_t seen_since);
  std::optional<UserPageData> user_page(const std::string &user, int64_t seen_since);
  std::optional<BoxPageData> box_page(const std::string &name, int64_t seen_since);

  const DocumentGenerations &generations() const { return generations_; }

 private:
  struct Writer;
  struct Reader;
  Writer &writer();
  static std::string unused_box_name(Writer &writer);
  void checkpoint_if_due(Writer &writer);
  std::unique_ptr<Reader> borrow_reader();
  void give_back(std::unique_ptr<Reader> reader);
  template <typename Read>
  auto read_web(Read read);

  std::string path_;
  StoreSettings settings_;
  std::mutex writer_mutex_;
  std::unique_ptr<Writer> writer_;  // none after a failure: opened afresh for the next transaction
  VerifiedPasswordCache passwords_;
  DocumentGenerations generations_;
  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<Reader>> idle_readers_;
};

}  // namespace quintara
