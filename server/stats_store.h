// The statistics database: users with their first password, groups with
// their descriptions, and one row per box (by MAC) with its last report and
// its best uptime. SQLite in WAL mode: one writer at a time, readers in
// parallel, every report in one transaction.
#pragma once

#include "report_fields.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quintara {

class SqliteConnection;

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
};

struct Statistics {
  int64_t devices = 0;
  int64_t users = 0;
  int64_t groups = 0;
  std::vector<GroupInfo> group_list;
  std::vector<RankedBox> uptime_ranking;  // boxes seen lately, longest uptime first
  std::vector<RankedBox> record_ranking;  // all boxes, best record first
};

// Which rankings a document asks for: a group, or the group of a user.
struct RankingRequest {
  std::optional<int32_t> group;
  std::optional<std::string> user;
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

class StatsStore {
 public:
  // Opens or creates the database; throws std::runtime_error on failure.
  explicit StatsStore(std::string path);
  ~StatsStore();

  // Throws std::runtime_error when the database fails; nothing is then changed.
  ReportResult record_report(const BoxReport &report, int64_t now);
  void describe_group(int32_t id, const std::string &description);
  Statistics statistics(const RankingRequest &request);

 private:
  struct Writer;
  struct Reader;
  std::unique_ptr<Reader> borrow_reader();
  void give_back(std::unique_ptr<Reader> reader);

  std::string path_;
  std::mutex writer_mutex_;
  std::unique_ptr<Writer> writer_;
  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<Reader>> idle_readers_;
};

}  // namespace quintara
