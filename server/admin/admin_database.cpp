// Opening the database for quintara-admin and counting its changes.
#include "admin/admin_database.h"

#include "store/schema.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace quintara {
namespace {

// The running server made the database what this command needs; then the
// command writes nothing more than its own change. (Preparing the schema
// again would start a write inside a read, which WAL refuses at once when
// the server committed in between.)
bool schema_is_current(SqliteConnection &db) {
  SqliteStatement columns(db,
                          "SELECT (SELECT count(*) FROM pragma_table_info('admin_changes')) > 0 AND "
                          "(SELECT count(*) FROM pragma_table_info('users') WHERE name = 'hidden') > 0 AND "
                          "(SELECT count(*) FROM pragma_table_info('boxes') WHERE name = 'shown_description') > 0 AND "
                          "(SELECT count(*) FROM sqlite_master WHERE name = 'box_search') > 0");
  bool current = columns.step() && columns.integer(0) != 0;
  columns.reset();
  return current;
}

}  // namespace

std::unique_ptr<SqliteConnection> open_admin_database(const std::string &path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw AdminError(path + ": no such database file");
  try {
    auto db = std::make_unique<SqliteConnection>(path, SqliteConnection::Open::Existing);
    // The server keeps the database in WAL mode; a database it never opened
    // gets the same, so that the server and this command never block readers.
    db->execute("PRAGMA journal_mode=WAL");
    if (!schema_is_current(*db)) prepare_schema(*db);
    return db;
  } catch (const std::runtime_error &error) {
    throw AdminError(path + ": " + error.what());
  }
}

void record_admin_change(SqliteConnection &db, const std::string &action) {
  SqliteStatement count(db, "UPDATE admin_changes SET serial = serial + 1, action = ?1 WHERE id = 1");
  count.bind(1, action).step();
  count.reset();
}

std::optional<std::string> find_box_mac(SqliteConnection &db, const std::string &box) {
  std::string mac = box;
  mac.erase(std::remove(mac.begin(), mac.end(), ':'), mac.end());
  std::transform(mac.begin(), mac.end(), mac.begin(), [](unsigned char c) { return std::toupper(c); });
  SqliteStatement find(db, "SELECT mac FROM boxes WHERE web_name = ?1 OR mac = ?2 LIMIT 1");
  find.bind(1, box).bind(2, mac);
  std::optional<std::string> found;
  if (find.step()) found = find.text(0);
  find.reset();
  return found;
}

bool user_exists(SqliteConnection &db, const std::string &name) {
  SqliteStatement find(db, "SELECT 1 FROM users WHERE name = ?1");
  find.bind(1, name);
  bool found = find.step();
  find.reset();
  return found;
}

}  // namespace quintara
