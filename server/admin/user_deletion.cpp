// Deleting a user without a trace: secure_delete zeroes what the deletion
// frees, the log is checkpointed into the database and cut to nothing, and
// when a copy of the name still sits in the file (an index's inner page keeps
// copies of keys the deletion did not touch) the file is rebuilt (VACUUM).
#include "admin/user_deletion.h"

#include "admin/admin_database.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace quintara {
namespace {

constexpr int kCheckpointAttempts = 50;  // each waits up to the busy timeout for the server's readers
constexpr int kCheckpointPauseMs = 100;

bool file_holds(const std::string &path, const std::string &text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find(text) != std::string::npos;
}

// The database, its log and the log's index: every file SQLite writes.
bool files_hold(const std::string &path, const std::string &text) {
  for (const char *suffix : {"", "-wal", "-shm"})
    if (file_holds(path + suffix, text)) return true;
  return false;
}

// Copies the log into the database and cuts it to nothing. The server
// writes all the time, so this may need a few tries between its commits.
bool empty_the_log(SqliteConnection &db) {
  for (int attempt = 0; attempt < kCheckpointAttempts; ++attempt) {
    int log_frames = -1, copied = -1;
    if (sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log_frames, &copied) == SQLITE_OK)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kCheckpointPauseMs));
  }
  return false;
}

bool traces_left(const std::string &path, const std::vector<std::string> &traces) {
  for (const std::string &trace : traces)
    if (files_hold(path, trace)) return true;
  return false;
}

// Checkpoints the log and, when a trace is still in the files, rebuilds the
// database without its free pages. Afterwards the file holds the live rows
// only: a name found there belongs to what others stored (another box's
// description, say), which is said but not wiped.
void wipe_traces(SqliteConnection &db, const std::string &path, const std::vector<std::string> &traces,
                 std::ostream &out) {
  bool emptied = empty_the_log(db);
  bool rebuilt = false;
  if (emptied && traces_left(path, traces)) {
    db.execute("VACUUM");
    emptied = empty_the_log(db);
    rebuilt = true;
  }
  if (!emptied)
    throw AdminError("copies may stay in the log of " + path +
                     " while another program holds it; run delete-user with the same name again later to wipe them");
  if (rebuilt && traces_left(path, traces))
    out << "the database was rebuilt without free pages; the name still appears in what other users stored\n";
  else
    out << "no trace of them left in " << path << (rebuilt ? " (rebuilt)" : "") << " or its log\n";
}

}  // namespace

void delete_user(SqliteConnection &db, const std::string &path, const std::string &name, std::ostream &out) {
  db.execute("PRAGMA secure_delete=ON");
  std::vector<std::string> traces{name};
  int boxes = 0;
  {
    Transaction transaction(db, "BEGIN IMMEDIATE");
    SqliteStatement user(db, "SELECT password_hash FROM users WHERE name = ?1");
    user.bind(1, name);
    if (!user.step()) {
      // Deleted before, when another program kept the log from being wiped.
      if (!traces_left(path, traces)) throw AdminError("no user named \"" + name + "\"");
      transaction.commit();
      out << "no user named " << name << " is stored; wiping what the files still hold\n";
      wipe_traces(db, path, traces, out);
      return;
    }
    if (!user.text(0).empty()) traces.push_back(user.text(0));
    user.reset();
    SqliteStatement boots(db, "DELETE FROM boots WHERE mac IN (SELECT mac FROM boxes WHERE user_name = ?1)");
    boots.bind(1, name).step();
    boots.reset();
    SqliteStatement remove_boxes(db, "DELETE FROM boxes WHERE user_name = ?1");
    remove_boxes.bind(1, name).step();
    remove_boxes.reset();
    boxes = db.changes();
    SqliteStatement remove_user(db, "DELETE FROM users WHERE name = ?1");
    remove_user.bind(1, name).step();
    remove_user.reset();
    // The search's indexes only mark the rows deleted until their parts are
    // merged: merging them all now drops every run of the name's characters.
    db.execute("INSERT INTO user_search(user_search) VALUES('optimize')");
    db.execute("INSERT INTO box_search(box_search) VALUES('optimize')");
    // The server's log line must not name whom it forgot.
    record_admin_change(db, "deleted a user and their boxes");
    transaction.commit();
  }
  out << "deleted user " << name << " and " << boxes << (boxes == 1 ? " box" : " boxes") << " with their boots\n";
  wipe_traces(db, path, traces, out);
}

}  // namespace quintara
