// Storing a box's report, one named step after another.
#include "store/report_writer.h"

#include "store/box_names.h"
#include "store/password_hash.h"

#include <algorithm>

namespace quintara {

ReportWriter::ReportWriter(SqliteConnection &db, const VerifiedPasswordCache &passwords)
    : db_(db),
      passwords_(passwords),
      find_user_(db, "SELECT password_hash FROM users WHERE name = ?1"),
      add_user_(db, "INSERT INTO users(name, password_hash, registered) VALUES(?1, ?2, ?3)"),
      add_group_(db,
                 "INSERT INTO groups(id, description) VALUES(?1, 'Group ' || ?1) "
                 "ON CONFLICT(id) DO NOTHING"),
      find_box_(db,
                "SELECT uptime, record, group_id, user_name, COALESCE(boot_started, last_seen - uptime), last_seen "
                "FROM boxes WHERE mac = ?1"),
      // A new box gets its public name (?10); a known one keeps its own, and
      // its boot's start changes only when it started again.
      write_box_(db,
                 "INSERT INTO boxes(mac, user_name, group_id, uptime, record, os, description, reboots, "
                 "first_seen, last_seen, web_name, boot_started) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?8, NULLIF(?10, ''), ?8 - ?4) "
                 "ON CONFLICT(mac) DO UPDATE SET user_name = excluded.user_name, group_id = excluded.group_id, "
                 "uptime = excluded.uptime, record = excluded.record, os = excluded.os, "
                 "description = excluded.description, reboots = reboots + ?9, last_seen = excluded.last_seen, "
                 "boot_started = CASE WHEN ?9 THEN excluded.boot_started ELSE boot_started END"),
      // The usual report: same owner, same group, no new record. Naming
      // fewer columns spares SQLite the indexes of the others.
      refresh_box_(db,
                   "UPDATE boxes SET uptime = ?2, os = ?3, description = ?4, reboots = reboots + ?5, last_seen = ?6, "
                   "boot_started = CASE WHEN ?5 THEN ?6 - ?2 ELSE boot_started END WHERE mac = ?1"),
      name_taken_(db, "SELECT 1 FROM boxes WHERE web_name = ?1"),
      boots_(db) {}

ReportResult ReportWriter::record_report(const TimedReport &timed, AfterCommit &after) {
  const BoxReport &report = timed.report;
  bool counted_anew = false;  // a user, group or box the totals did not count before
  switch (check_password(report, after)) {
    case PasswordCheck::Wrong: {
      ReportResult refused;
      refused.outcome = ReportOutcome::WrongPassword;
      return refused;
    }
    case PasswordCheck::NoSuchUser:
      register_user(report, timed.now, after);
      counted_anew = true;
      break;
    case PasswordCheck::Matches:
      break;
  }
  if (register_group(report.group)) counted_anew = true;

  ReportResult result;
  if (std::optional<StoredBox> stored = find_box(report.mac)) {
    result = update_box(report, timed.now, *stored, after);
  } else {
    result = add_box(report, timed.now);
    counted_anew = true;
  }
  after.changed.push_back(DocumentGenerations::group(report.group));
  after.changed.push_back(DocumentGenerations::user(report.user));
  if (counted_anew) after.changed.push_back(DocumentGenerations::totals());
  return result;
}

// A password that matched once needs no look at the users table: the cache
// learns only committed accounts, and accounts are never removed.
ReportWriter::PasswordCheck ReportWriter::check_password(const BoxReport &report, AfterCommit &after) {
  if (std::optional<bool> known = passwords_.lookup(report.user, report.password))
    return *known ? PasswordCheck::Matches : PasswordCheck::Wrong;
  StatementUse user(find_user_);
  user->bind(1, report.user);
  if (!user->step()) return PasswordCheck::NoSuchUser;
  bool matches = password_matches(user->text(0), report.password);
  after.checked_passwords.push_back({&report, matches});
  return matches ? PasswordCheck::Matches : PasswordCheck::Wrong;
}

// A user name belongs to whoever reports with it first, with that password.
void ReportWriter::register_user(const BoxReport &report, int64_t now, AfterCommit &after) {
  StatementUse add(add_user_);
  add->bind(1, report.user).bind(2, hash_password(report.password)).bind(3, now).step();
  after.checked_passwords.push_back({&report, true});
}

// A group exists from its first report on, as "Group N" until the groups
// file names it.
bool ReportWriter::register_group(int32_t group) {
  if (known_groups_.count(group) != 0) return false;
  StatementUse add(add_group_);
  add->bind(1, group).step();
  known_groups_.insert(group);
  return db_.changes() > 0;
}

std::optional<ReportWriter::StoredBox> ReportWriter::find_box(const std::string &mac) {
  StatementUse box(find_box_);
  box->bind(1, mac);
  if (!box->step()) return std::nullopt;
  StoredBox stored;
  stored.uptime = box->integer(0);
  stored.record = box->integer(1);
  stored.group = static_cast<int32_t>(box->integer(2));
  stored.user = box->text(3);
  stored.boot_started = box->integer(4);
  stored.last_seen = box->integer(5);
  return stored;
}

// A box's first report: its row, under a public name no box has, starts its
// first boot and its record.
ReportResult ReportWriter::add_box(const BoxReport &report, int64_t now) {
  ReportResult result;
  result.uptime = report.uptime;
  result.record = report.uptime;
  write_box(report, now, result, unused_box_name());
  return result;
}

// A later report. A lower uptime than last time means the box started again:
// the boot before ends with the last uptime it reported, and its best run
// stays in the record.
ReportResult ReportWriter::update_box(const BoxReport &report, int64_t now, const StoredBox &stored,
                                      AfterCommit &after) {
  ReportResult result;
  result.uptime = report.uptime;
  result.rebooted = report.uptime < stored.uptime;
  if (result.rebooted) boots_.record_boot(report.mac, {stored.boot_started, stored.uptime, false}, stored.last_seen);
  result.record = std::max(stored.record, report.uptime);

  // The documents of a group or user the box leaves change as well.
  bool same_group = stored.group == report.group;
  bool same_user = stored.user == report.user;
  if (!same_group) after.changed.push_back(DocumentGenerations::group(stored.group));
  if (!same_user) after.changed.push_back(DocumentGenerations::user(stored.user));
  if (same_group && same_user && stored.record == result.record)
    refresh_box(report, now, result.rebooted);
  else
    write_box(report, now, result, std::string());
  return result;
}

// `new_name` names a new box; a known one keeps its name (pass it empty).
void ReportWriter::write_box(const BoxReport &report, int64_t now, const ReportResult &result,
                             const std::string &new_name) {
  StatementUse write(write_box_);
  write->bind(1, report.mac).bind(2, report.user).bind(3, report.group).bind(4, report.uptime);
  write->bind(5, result.record).bind(6, report.os).bind(7, report.description).bind(8, now);
  write->bind(9, result.rebooted ? 1 : 0).bind(10, new_name).step();
}

void ReportWriter::refresh_box(const BoxReport &report, int64_t now, bool rebooted) {
  StatementUse refresh(refresh_box_);
  refresh->bind(1, report.mac).bind(2, report.uptime).bind(3, report.os).bind(4, report.description);
  refresh->bind(5, rebooted ? 1 : 0).bind(6, now).step();
}

// A name no box has, seen from inside the writer's transaction; with 60
// random bits the loop almost never runs twice.
std::string ReportWriter::unused_box_name() {
  for (;;) {
    std::string name = new_box_name();
    StatementUse taken(name_taken_);
    taken->bind(1, name);
    if (!taken->step()) return name;
  }
}

}  // namespace quintara
