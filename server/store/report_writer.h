// The write path of a box's report, in the steps a newcomer looks for:
// check the password (check_password), register a new user (register_user)
// and group (register_group), then store the box: its first report
// (add_box), or a later one (update_box) that may end a boot (record_boot in
// boot_history.h) and raise the box's record.
#pragma once

#include "protocol/report_fields.h"
#include "store/boot_history.h"
#include "store/document_generations.h"
#include "store/sqlite_handle.h"
#include "store/verified_password_cache.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quintara {

struct TimedReport {
  BoxReport report;
  int64_t now = 0;  // seconds since the epoch when it arrived
};

enum class ReportOutcome { Stored, WrongPassword };

struct ReportResult {
  ReportOutcome outcome = ReportOutcome::Stored;
  int64_t uptime = 0;
  int64_t record = 0;
  bool rebooted = false;
};

// What a transaction's reports change outside the database, applied only
// once it has committed: a rolled-back registration must not leave its
// password behind as verified, nor documents marked as changed.
struct AfterCommit {
  struct CheckedPassword {
    const BoxReport *report;  // one of the transaction's reports
    bool matches;
  };
  std::vector<CheckedPassword> checked_passwords;
  std::vector<GenerationKey> changed;
};

// Runs on the writing connection, inside the transaction of a batch of
// reports, so each report sees what the ones before it left.
class ReportWriter {
 public:
  // `passwords` knows only what committed transactions checked.
  ReportWriter(SqliteConnection &db, const VerifiedPasswordCache &passwords);

  // Stores one report, or refuses it for a wrong password.
  ReportResult record_report(const TimedReport &report, AfterCommit &after);

 private:
  enum class PasswordCheck { Matches, Wrong, NoSuchUser };
  // A box's row as the reports before left it.
  struct StoredBox {
    int64_t uptime = 0;
    int64_t record = 0;
    int32_t group = 0;
    std::string user;
    int64_t boot_started = 0;
    int64_t last_seen = 0;
  };

  PasswordCheck check_password(const BoxReport &report, AfterCommit &after);
  void register_user(const BoxReport &report, int64_t now, AfterCommit &after);
  bool register_group(int32_t group);  // true when the group is new
  std::optional<StoredBox> find_box(const std::string &mac);
  ReportResult add_box(const BoxReport &report, int64_t now);
  ReportResult update_box(const BoxReport &report, int64_t now, const StoredBox &stored, AfterCommit &after);
  void write_box(const BoxReport &report, int64_t now, const ReportResult &result, const std::string &new_name);
  void refresh_box(const BoxReport &report, int64_t now, bool rebooted);
  std::string unused_box_name();

  SqliteConnection &db_;
  const VerifiedPasswordCache &passwords_;
  SqliteStatement find_user_, add_user_, add_group_, find_box_, write_box_, refresh_box_, name_taken_;
  BootHistoryWriter boots_;
  // Groups this connection has seen in the table. Forgotten with the
  // connection after a failed transaction, which may have undone an insert.
  std::unordered_set<int32_t> known_groups_;
};

}  // namespace quintara
