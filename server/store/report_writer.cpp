// Storing a box's report, one named step after another.
#include "store/report_writer.h"

#include "store/box_names.h"
#include "store/password_hash.h"

#include <algorithm>

namespace quintara {

namespace {

// A box's clock may run this much fast: 1/1000, 86 s a day, more than any
// crystal is off, so that a box up for years is never refused for it.
constexpr int64_t kFastClockDivisor = 1000;

}  // namespace

ReportWriter::ReportWriter(SqliteConnection &db, const VerifiedPasswordCache &passwords, const ReportPolicy &policy,
                           ClientLimits &limits)
    : db_(db),
      passwords_(passwords),
      policy_(policy),
      limits_(limits),
      find_user_(db, "SELECT password_hash FROM users WHERE name = ?1"),
      add_user_(db, "INSERT INTO users(name, password_hash, registered) VALUES(?1, ?2, ?3)"),
      set_password_(db, "UPDATE users SET password_hash = ?2 WHERE name = ?1"),
      // A to Z match in either case: a ban of "*admin*" holds for "Admin".
      find_ban_(db, "SELECT 1 FROM banned_names WHERE lower(?1) GLOB lower(pattern) LIMIT 1"),
      find_group_(db, "SELECT 1 FROM groups WHERE id = ?1"),
      count_groups_(db, "SELECT groups FROM totals"),
      // A group made again after it was set aside counts the boxes it kept.
      add_group_(db,
                 "INSERT INTO groups(id, description, boxes) "
                 "VALUES(?1, 'Group ' || ?1, (SELECT count(*) FROM boxes WHERE group_id = ?1))"),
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

// Every check comes before the first write, so a refused report stores
// nothing; the cheap ones that need no password come first.
ReportResult ReportWriter::record_report(const TimedReport &timed, AfterCommit &after) {
  const BoxReport &report = timed.report;
  ReportResult refused;
  GroupCheck group = check_group(report.group);
  if (group == GroupCheck::Unknown || group == GroupCheck::Full) {
    refused.outcome = group == GroupCheck::Unknown ? ReportOutcome::UnknownGroup : ReportOutcome::NoMoreGroups;
    return refused;
  }
  PasswordCheck password = check_password(timed, after, refused.retry_after_s);
  if (password == PasswordCheck::Wrong || password == PasswordCheck::Throttled) {
    refused.outcome =
        password == PasswordCheck::Wrong ? ReportOutcome::WrongPassword : ReportOutcome::TooManyWrongPasswords;
    return refused;
  }
  std::optional<StoredBox> stored = find_box(report.mac);
  if (std::optional<ReportOutcome> box_refused = check_box(timed, stored)) {
    refused.outcome = *box_refused;
    return refused;
  }
  if (!stored && (refused.retry_after_s = registration_wait(timed, after)) > 0) {
    refused.outcome = ReportOutcome::TooManyRegistrations;
    return refused;
  }
  if (password == PasswordCheck::NoSuchUser && name_banned(report.user)) {
    refused.outcome = ReportOutcome::BannedName;
    return refused;
  }

  bool counted_anew = false;  // a user, group or box the totals did not count before
  if (password == PasswordCheck::NoSuchUser) {
    register_user(report, timed.now, after);
    counted_anew = true;
  }
  if (password == PasswordCheck::NoPassword) set_password(report, after);
  if (group == GroupCheck::New) {
    add_group(report.group);
    counted_anew = true;
  }
  ReportResult result;
  if (stored) {
    result = update_box(report, timed.now, *stored, after);
  } else {
    result = add_box(report, timed.now);
    after.registrations.push_back(&timed);
    counted_anew = true;
  }
  after.changed.push_back(DocumentGenerations::group(report.group));
  after.changed.push_back(DocumentGenerations::user(report.user));
  if (counted_anew) after.changed.push_back(DocumentGenerations::totals());
  return result;
}

// Groups are the operator's: the groups file names them all, or else the
// first report of a group makes it while fewer than max_groups exist.
ReportWriter::GroupCheck ReportWriter::check_group(int32_t group) {
  if (known_groups_.count(group) != 0) return GroupCheck::Exists;
  {
    StatementUse found(find_group_);
    found->bind(1, group);
    if (found->step()) {
      known_groups_.insert(group);
      return GroupCheck::Exists;
    }
  }
  if (policy_.groups_closed) return GroupCheck::Unknown;
  StatementUse count(count_groups_);
  return count->step() && count->integer(0) >= policy_.max_groups ? GroupCheck::Full : GroupCheck::New;
}

// A password checked before needs no hash and counts against no limit: the
// owner's right one always passes, and the same wrong one again teaches a
// guesser nothing. Any other, past the limit of its user or of its address,
// is not tried at all.
ReportWriter::PasswordCheck ReportWriter::check_password(const TimedReport &timed, AfterCommit &after,
                                                         int64_t &retry_after_s) {
  const BoxReport &report = timed.report;
  if (std::optional<bool> known = passwords_.lookup(report.user, report.password))
    return *known ? PasswordCheck::Matches : PasswordCheck::Wrong;
  // Nor does one checked earlier in this transaction: after a start, a
  // user's boxes reporting together cost one hash, not one each.
  for (const AfterCommit::CheckedPassword &checked : after.checked_passwords)
    if (checked.report->user == report.user && checked.report->password == report.password)
      return checked.matches ? PasswordCheck::Matches : PasswordCheck::Wrong;
  StatementUse user(find_user_);
  user->bind(1, report.user);
  if (!user->step()) return PasswordCheck::NoSuchUser;
  if (user->text(0).empty()) return PasswordCheck::NoPassword;
  retry_after_s = limits_.wrong_by_user.wait_seconds(report.user, timed.now);
  if (!timed.client.empty())
    retry_after_s = std::max(retry_after_s, limits_.wrong_by_address.wait_seconds(timed.client, timed.now));
  if (retry_after_s > 0) return PasswordCheck::Throttled;
  bool matches = password_matches(user->text(0), report.password);
  after.checked_passwords.push_back({&report, matches});
  if (matches) return PasswordCheck::Matches;
  limits_.wrong_by_user.spend(report.user, timed.now);
  if (!timed.client.empty()) limits_.wrong_by_address.spend(timed.client, timed.now);
  return PasswordCheck::Wrong;
}

// A box belongs to the account that reported it first. Its uptime cannot
// grow faster than time: past its last uptime plus the time since its last
// report, past the time since its present boot started (so the slack is
// given once a boot, not again with every report), nor, when it started
// again, past the time since its last report; each with the slack.
std::optional<ReportOutcome> ReportWriter::check_box(const TimedReport &timed,
                                                     const std::optional<StoredBox> &stored) const {
  const int64_t uptime = timed.report.uptime;
  if (!stored) {
    if (uptime > policy_.max_first_uptime_s) return ReportOutcome::ImpossibleUptime;
    return std::nullopt;
  }
  if (stored->user != timed.report.user) return ReportOutcome::BoxOfAnotherUser;
  const int64_t slack = policy_.uptime_slack_s;
  const int64_t since_report = timed.now - stored->last_seen;
  const int64_t since_boot = timed.now - stored->boot_started;
  int64_t largest = std::min(stored->uptime + since_report, since_boot + since_boot / kFastClockDivisor);
  if (uptime < stored->uptime) largest = since_report;
  if (uptime > largest + slack) return ReportOutcome::ImpossibleUptime;
  return std::nullopt;
}

// Seconds until the report's address may add one more box, counting those
// this transaction added already; 0 when it may now.
int64_t ReportWriter::registration_wait(const TimedReport &timed, const AfterCommit &after) const {
  if (timed.client.empty()) return 0;
  int pending = 0;
  for (const TimedReport *added : after.registrations) pending += added->client == timed.client ? 1 : 0;
  return limits_.registrations_by_address.wait_seconds(timed.client, timed.now, pending + 1);
}

// A user name belongs to whoever reports with it first, with that password.
void ReportWriter::register_user(const BoxReport &report, int64_t now, AfterCommit &after) {
  StatementUse add(add_user_);
  add->bind(1, report.user).bind(2, hash_password(report.password)).bind(3, now).step();
  after.checked_passwords.push_back({&report, true});
}

bool ReportWriter::name_banned(const std::string &user) {
  StatementUse ban(find_ban_);
  ban->bind(1, user);
  return ban->step();
}

// The operator reset the password: the first report after it sets the new one.
void ReportWriter::set_password(const BoxReport &report, AfterCommit &after) {
  StatementUse set(set_password_);
  set->bind(1, report.user).bind(2, hash_password(report.password)).step();
  after.checked_passwords.push_back({&report, true});
}

// A group made by its first report is "Group N" until the groups file names it.
void ReportWriter::add_group(int32_t group) {
  StatementUse add(add_group_);
  add->bind(1, group).step();
  known_groups_.insert(group);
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
  if (result.rebooted)
    boots_.record_boot(report.mac, {stored.boot_started, stored.uptime, false}, stored.last_seen, stored.record);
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
