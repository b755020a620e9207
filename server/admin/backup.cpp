// The online backup and the database check.
#include "admin/backup.h"

#include "admin/admin_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace quintara {
namespace {

// Pages copied a step: the source's read snapshot stays open across the
// steps, so the copy is of one moment however many reports arrive meanwhile.
constexpr int kBackupStepPages = 100;
constexpr int kBusyPauseMs = 20;

struct TableColumns {
  const char *table;
  std::vector<const char *> columns;
};

// What this server's read queries and report writer name.
const std::vector<TableColumns> kOurTables = {
    {"users", {"name", "password_hash", "registered", "hidden"}},
    {"groups", {"id", "description", "boxes"}},
    {"boxes",
     {"mac", "user_name", "group_id", "uptime", "record", "os", "description", "reboots", "first_seen", "last_seen",
      "web_name", "boot_started", "shown_description"}},
    {"boots", {"mac", "started", "length", "last_seen"}},
    {"totals", {"id", "devices", "users", "groups"}},
    {"banned_names", {"pattern"}},
    {"admin_changes", {"id", "serial", "action"}},
};

bool exists(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> missing_columns(SqliteConnection &db) {
  std::vector<std::string> missing;
  SqliteStatement column(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
  for (const TableColumns &table : kOurTables)
    for (const char *name : table.columns) {
      column.bind(1, std::string_view(table.table)).bind(2, std::string_view(name));
      if (!column.step()) missing.push_back(std::string(table.table) + "." + name);
      column.reset();
    }
  return missing;
}

// Copies in steps; the caller holds a read transaction on the source.
void copy_pages(SqliteConnection &source, SqliteConnection &copy, std::ostream &out) {
  sqlite3_backup *backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
  if (!backup) throw AdminError(std::string("cannot start the copy: ") + sqlite3_errmsg(copy.get()));
  int rc = SQLITE_OK;
  int steps = 0;
  while ((rc = sqlite3_backup_step(backup, kBackupStepPages)) == SQLITE_OK || rc == SQLITE_BUSY ||
         rc == SQLITE_LOCKED) {
    if (rc != SQLITE_OK) std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPauseMs));
    ++steps;
  }
  int pages = sqlite3_backup_pagecount(backup);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) throw AdminError(std::string("the copy failed: ") + sqlite3_errstr(rc));
  out << "copied " << pages << " pages in " << steps + 1 << " steps\n";
}

}  // namespace

void backup_database(SqliteConnection &db, const std::string &file, std::ostream &out) {
  if (exists(file)) throw AdminError(file + " exists already; give a new file for the copy");
  try {
    {
      SqliteConnection copy(file, SqliteConnection::Open::Create);
      // One snapshot from the first step to the last: everything committed
      // before the copy started, nothing after.
      Transaction snapshot(db, "BEGIN");
      db.execute("SELECT count(*) FROM sqlite_master");
      copy_pages(db, copy, out);
      snapshot.commit();
      // The copy is one file, with no log beside it, to keep or to restore.
      copy.execute("PRAGMA journal_mode=DELETE");
    }
    check_database(file, out);
  } catch (...) {
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) unlink((file + suffix).c_str());
    throw;
  }
  out << "backed up to " << file << "\n";
}

void check_database(const std::string &file, std::ostream &out) {
  if (!exists(file)) throw AdminError(file + ": no such file");
  try {
    SqliteConnection db(file, SqliteConnection::Open::ReadOnly);
    SqliteStatement integrity(db, "PRAGMA integrity_check");
    std::string problems;
    while (integrity.step())
      if (integrity.text(0) != "ok") problems += "\n  " + integrity.text(0);
    if (!problems.empty()) throw AdminError(file + " is damaged:" + problems);
    std::vector<std::string> missing = missing_columns(db);
    if (!missing.empty()) {
      std::string list;
      for (const std::string &column : missing) list += " " + column;
      throw AdminError(file + " is not a database of this server (it lacks" + list + ")");
    }
    SqliteStatement counts(db, "SELECT users, devices, groups FROM totals");
    if (counts.step())
      out << file << ": sound, " << counts.integer(0) << " users, " << counts.integer(1) << " boxes, "
          << counts.integer(2) << " groups\n";
    counts.reset();
  } catch (const AdminError &) {
    throw;
  } catch (const std::runtime_error &error) {
    throw AdminError(file + ": " + error.what());
  }
}

}  // namespace quintara
