// The moderation commands of quintara-admin, each one transaction.
#include "admin/moderation.h"

#include "admin/admin_database.h"
#include "protocol/base64.h"
#include "protocol/report_fields.h"
#include "protocol/request_target.h"

#include <ctime>

namespace quintara {
namespace {

// Unix seconds become UTC to the minute, so 0 becomes "1970-01-01 00:00 UTC", 20 characters, well
// within the buffer.
std::string date_text(int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

void require_user(SqliteConnection &db, const std::string &name) {
  if (!user_exists(db, name)) throw AdminError("no user named \"" + name + "\"");
}

// find_box_mac matches the public name, or the MAC without colons and in upper case, so "aa:bb:…"
// finds the stored "AABB…".
std::string require_box(SqliteConnection &db, const std::string &box) {
  std::optional<std::string> mac = find_box_mac(db, box);
  if (!mac) throw AdminError("no box named or with the MAC address \"" + box + "\"");
  return *mac;
}

// One UPDATE or DELETE with up to two texts, in the command's transaction.
int change(SqliteConnection &db, const char *sql, const std::string &first, const std::string &second = "") {
  SqliteStatement statement(db, sql);
  statement.bind(1, first);
  if (!second.empty()) statement.bind(2, second);
  statement.step();
  statement.reset();
  return db.changes();
}

}  // namespace

// Builds a worst-case report with the largest uptime and one-letter fields, then requires that it
// fits a request target once encoded and that it parses back with exactly this name, so a name
// that the encoding alters or that lengthens the request too much is refused.
bool valid_user_name(const std::string &name) {
  if (name.empty()) return false;
  // The longest report a box could send with this name, and the shortest
  // password: it must fit a request and be read back with the same name.
  BoxReport report;
  report.mac = "000000000000";
  report.user = name;
  report.password = "p";
  report.group = 1;
  report.uptime = 2147483647;
  report.os = "x";
  report.description = "x";
  std::string query = compose_report_query(report, report_key(report));
  if (base64_encode(query).size() + 32 > kMaxTargetLength) return false;
  ReportParse parse = parse_report_query(query);
  return parse.error == ReportError::None && parse.report.user == name;
}

void list_users(SqliteConnection &db, const std::string &filter, std::ostream &out) {
  SqliteStatement users(db,
                        "SELECT name, registered, hidden, password_hash = '', "
                        "(SELECT count(*) FROM boxes WHERE boxes.user_name = users.name) FROM users "
                        "WHERE instr(lower(name), lower(?1)) > 0 ORDER BY name");
  users.bind(1, filter);
  out << "user\tboxes\tregistered\tstate\n";
  int64_t count = 0;
  while (users.step()) {
    std::string state = users.integer(2) ? "hidden" : "shown";
    // An empty hash is what reset_password writes, so those users are shown as reset.
    if (users.integer(3)) state += ", password reset";
    out << users.text(0) << '\t' << users.integer(4) << '\t' << date_text(users.integer(1)) << '\t' << state << '\n';
    ++count;
  }
  out << count << (count == 1 ? " user\n" : " users\n");
}

void show_user(SqliteConnection &db, const std::string &name, std::ostream &out) {
  // With a plain BEGIN, the user row and the box list are read from one snapshot, so they agree
  // even while the server stores reports.
  Transaction snapshot(db, "BEGIN");
  SqliteStatement user(db, "SELECT registered, hidden, password_hash = '' FROM users WHERE name = ?1");
  user.bind(1, name);
  if (!user.step()) throw AdminError("no user named \"" + name + "\"");
  out << "user " << name << "\nregistered " << date_text(user.integer(0)) << "\nstate "
      << (user.integer(1) ? "hidden" : "shown") << "\npassword " << (user.integer(2) ? "reset" : "set") << "\n";
  user.reset();
  SqliteStatement boxes(db,
                        "SELECT mac, web_name, group_id, uptime, record, last_seen, description, shown_description "
                        "FROM boxes WHERE user_name = ?1 ORDER BY last_seen DESC, mac");
  boxes.bind(1, name);
  out << "box\tname\tgroup\tuptime\trecord\tlast report\tdescription\n";
  int64_t count = 0;
  while (boxes.step()) {
    std::string shown = boxes.text(7);
    out << boxes.text(0) << '\t' << boxes.text(1) << '\t' << boxes.integer(2) << '\t' << boxes.integer(3) << '\t'
        << boxes.integer(4) << '\t' << date_text(boxes.integer(5)) << '\t' << boxes.text(6);
    // A non-empty shown_description is the operator's text set by describe_box; the box's own
    // description is still printed before it.
    if (!shown.empty()) out << " (shown as: " << shown << ")";
    out << '\n';
    ++count;
  }
  out << count << (count == 1 ? " box\n" : " boxes\n");
  snapshot.commit();
}

void set_user_hidden(SqliteConnection &db, const std::string &name, bool hidden, std::ostream &out) {
  // BEGIN IMMEDIATE takes the write lock before the existence check, so the check and the update
  // see the same state and no read is later turned into a write.
  Transaction transaction(db, "BEGIN IMMEDIATE");
  require_user(db, name);
  change(db, hidden ? "UPDATE users SET hidden = 1 WHERE name = ?1" : "UPDATE users SET hidden = 0 WHERE name = ?1",
         name);
  std::string action = (hidden ? "hid user " : "showed user ") + name;
  // The change count goes up in the same transaction, so the server sees it only together with the
  // change itself.
  record_admin_change(db, action);
  transaction.commit();
  out << action << (hidden ? ": left out of every page and document, reports still stored\n" : "\n");
}

void rename_user(SqliteConnection &db, const std::string &name, const std::string &new_name, std::ostream &out) {
  // This check needs no database, so a bad name is refused before any lock is taken.
  if (!valid_user_name(new_name)) throw AdminError("\"" + new_name + "\" is not a user name a report can carry");
  Transaction transaction(db, "BEGIN IMMEDIATE");
  require_user(db, name);
  if (user_exists(db, new_name)) throw AdminError("the user name \"" + new_name + "\" is taken");
  change(db, "UPDATE users SET name = ?2 WHERE name = ?1", name, new_name);
  // The number of rows changed names the boxes that moved with the user; 1 prints "1 box".
  int boxes = change(db, "UPDATE boxes SET user_name = ?2 WHERE user_name = ?1", name, new_name);
  std::string action = "renamed user " + name + " to " + new_name;
  record_admin_change(db, action);
  transaction.commit();
  out << action << " (" << boxes << (boxes == 1 ? " box" : " boxes") << "); its boxes report as " << new_name
      << " from now on\n";
}

void describe_box(SqliteConnection &db, const std::string &box, const std::optional<std::string> &text,
                  std::ostream &out) {
  Transaction transaction(db, "BEGIN IMMEDIATE");
  std::string mac = require_box(db, box);
  SqliteStatement describe(db, "UPDATE boxes SET shown_description = ?2 WHERE mac = ?1");
  describe.bind(1, mac);
  if (text) describe.bind(2, *text);  // unbound: NULL, the box's own description
  describe.step();
  describe.reset();
  // Without a text, the override is cleared back to NULL and the box shows its own description
  // again.
  std::string action =
      text ? "described box " + mac + " as \"" + *text + "\"" : "box " + mac + " shows its own description again";
  record_admin_change(db, action);
  transaction.commit();
  out << action << "\n";
}

void move_box(SqliteConnection &db, const std::string &box, const std::string &user, std::ostream &out) {
  Transaction transaction(db, "BEGIN IMMEDIATE");
  std::string mac = require_box(db, box);
  require_user(db, user);
  change(db, "UPDATE boxes SET user_name = ?2 WHERE mac = ?1", mac, user);
  std::string action = "moved box " + mac + " to user " + user;
  record_admin_change(db, action);
  transaction.commit();
  out << action << "; it reports under that user name from now on\n";
}

void reset_password(SqliteConnection &db, const std::string &name, std::ostream &out) {
  Transaction transaction(db, "BEGIN IMMEDIATE");
  require_user(db, name);
  change(db, "UPDATE users SET password_hash = '' WHERE name = ?1", name);
  std::string action = "reset the password of user " + name;
  record_admin_change(db, action);
  transaction.commit();
  out << action << "; the next report under that name sets the new one\n";
}

void ban_names(SqliteConnection &db, const std::optional<std::string> &pattern, std::ostream &out) {
  // An absent pattern lists the bans and changes nothing, so no transaction or change count is
  // needed.
  if (!pattern) {
    SqliteStatement bans(db, "SELECT pattern FROM banned_names ORDER BY pattern");
    int64_t count = 0;
    while (bans.step()) {
      out << bans.text(0) << '\n';
      ++count;
    }
    out << count << (count == 1 ? " banned pattern\n" : " banned patterns\n");
    return;
  }
  if (pattern->empty()) throw AdminError("an empty pattern bans nothing");
  Transaction transaction(db, "BEGIN IMMEDIATE");
  // Zero changed rows is read as the pattern already being there.
  if (change(db, "INSERT OR IGNORE INTO banned_names(pattern) VALUES(?1)", *pattern) == 0)
    throw AdminError("\"" + *pattern + "\" is banned already");
  // Both sides are lower-cased, so the GLOB ignores case as the ban does; matching users are only
  // counted, never changed.
  SqliteStatement matching(db, "SELECT count(*) FROM users WHERE lower(name) GLOB lower(?1)");
  matching.bind(1, *pattern);
  int64_t existing = matching.step() ? matching.integer(0) : 0;
  matching.reset();
  std::string action = "banned new user names matching \"" + *pattern + "\"";
  record_admin_change(db, action);
  transaction.commit();
  out << action << " (" << existing << " existing " << (existing == 1 ? "user matches" : "users match")
      << " and keep reporting)\n";
}

void unban_names(SqliteConnection &db, const std::string &pattern, std::ostream &out) {
  Transaction transaction(db, "BEGIN IMMEDIATE");
  // The pattern must match exactly, so lifting "a*" leaves "A*" in place.
  if (change(db, "DELETE FROM banned_names WHERE pattern = ?1", pattern) == 0)
    throw AdminError("\"" + pattern + "\" is not banned");
  std::string action = "lifted the ban of user names matching \"" + pattern + "\"";
  record_admin_change(db, action);
  transaction.commit();
  out << action << "\n";
}

}  // namespace quintara
