// The write path of a box's report, in the steps a newcomer looks for: check
// the group (check_group), the password (check_password), the box's owner
// and uptime (check_box) and the address's registrations
// (check_registration) and the names the operator banned (name_banned);
// register a new user (register_user) or the password of one the operator
// reset (set_password) and a group
// (add_group), then store the box: its first report (add_box), or a later one
// (update_box) that may end a boot (record_boot in boot_history.h) and raise
// the box's record.
#pragma once

#include "protocol/report_fields.h"
#include "store/boot_history.h"
#include "store/document_generations.h"
#include "store/report_policy.h"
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
  // The client's address block (address_block in protocol/client_address.h)
  // the per-address limits count it under; empty when it is exempt.
  std::string client;
};

enum class ReportOutcome {
  Stored,
  WrongPassword,
  TooManyWrongPasswords,  // for its user or from its address: not even checked
  UnknownGroup,           // not in the groups file
  NoMoreGroups,           // a new group, and max_groups exist
  BoxOfAnotherUser,
  ImpossibleUptime,
  TooManyRegistrations,  // a new box, and its address added its share this hour
  BannedName,            // a new user name that matches a pattern the operator banned
};

struct ReportResult {
  ReportOutcome outcome = ReportOutcome::Stored;
  int64_t uptime = 0;
  int64_t record = 0;
  bool rebooted = false;
  int64_t retry_after_s = 0;  // for the refusals of a limit: when it lets one more through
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
  std::vector<const TimedReport *> registrations;  // reports that added a box, for the per-address limit
};

// Runs on the writing connection, inside the transaction of a batch of
// reports, so each report sees what the ones before it left.
class ReportWriter {
 public:
  // `passwords` knows only what committed transactions checked; `limits`
  // counts wrong passwords as soon as they are found.
  ReportWriter(SqliteConnection &db, const VerifiedPasswordCache &passwords, const ReportPolicy &policy,
               ClientLimits &limits);

  // Stores one report, or refuses it (ReportResult::outcome) storing nothing.
  ReportResult record_report(const TimedReport &report, AfterCommit &after);
  // After a change of the groups table outside the writer.
  void forget_groups() { known_groups_.clear(); }

 private:
  enum class GroupCheck { Exists, New, Unknown, Full };
  // NoPassword: the operator reset it (quintara-admin reset-password); this
  // report's password becomes the user's.
  enum class PasswordCheck { Matches, Wrong, Throttled, NoSuchUser, NoPassword };
  // A box's row as the reports before left it.
  struct StoredBox {
    int64_t uptime = 0;
    int64_t record = 0;
    int32_t group = 0;
    std::string user;
    int64_t boot_started = 0;
    int64_t last_seen = 0;
  };

  GroupCheck check_group(int32_t group);
  PasswordCheck check_password(const TimedReport &timed, AfterCommit &after, int64_t &retry_after_s);
  std::optional<ReportOutcome> check_box(const TimedReport &timed, const std::optional<StoredBox> &stored) const;
  int64_t registration_wait(const TimedReport &timed, const AfterCommit &after) const;
  bool name_banned(const std::string &user);
  void register_user(const BoxReport &report, int64_t now, AfterCommit &after);
  void set_password(const BoxReport &report, AfterCommit &after);
  void add_group(int32_t group);
  std::optional<StoredBox> find_box(const std::string &mac);
  ReportResult add_box(const BoxReport &report, int64_t now);
  ReportResult update_box(const BoxReport &report, int64_t now, const StoredBox &stored, AfterCommit &after);
  void write_box(const BoxReport &report, int64_t now, const ReportResult &result, const std::string &new_name);
  void refresh_box(const BoxReport &report, int64_t now, bool rebooted);
  std::string unused_box_name();

  SqliteConnection &db_;
  const VerifiedPasswordCache &passwords_;
  const ReportPolicy &policy_;
  ClientLimits &limits_;
  SqliteStatement find_user_, add_user_, set_password_, find_ban_, find_group_, count_groups_, add_group_, find_box_,
      write_box_, refresh_box_, name_taken_;
  BootHistoryWriter boots_;
  // Groups this connection has seen in the table. Forgotten with the
  // connection after a failed transaction, which may have undone an insert.
  std::unordered_set<int32_t> known_groups_;
};

}  // namespace quintara
