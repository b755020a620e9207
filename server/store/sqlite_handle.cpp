// SQLite connection and statement owners.
#include "store/sqlite_handle.h"

#include <stdexcept>

namespace quintara {
namespace {

// Builds the exception text from this connection's last SQLite error; a null handle means SQLite
// could not even allocate a connection, so there is no message to read.
[[noreturn]] void fail(sqlite3 *db, const std::string &what) {
  throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

constexpr int kBusyTimeoutMs = 5000;

}  // namespace

SqliteConnection::SqliteConnection(const std::string &path, Open open) {
  // NOMUTEX turns off SQLite's own per-connection locking, so a connection must never be used by
  // two threads at the same moment.
  int flags = SQLITE_OPEN_NOMUTEX;
  if (open == Open::ReadOnly)
    flags |= SQLITE_OPEN_READONLY;
  else
    flags |= SQLITE_OPEN_READWRITE | (open == Open::Create ? SQLITE_OPEN_CREATE : 0);
  // A failed open can still leave a handle that holds the error text, so the message is read
  // before the handle is closed; the destructor does not run when a constructor throws.
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string message = std::string("cannot open ") + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error(message);
  }
  // Another connection may hold the write lock for a moment (our own writer,
  // or an operator's sqlite3 shell): wait instead of failing.
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

SqliteConnection::~SqliteConnection() { sqlite3_close(db_); }

void SqliteConnection::execute(const char *sql) {
  char *error = nullptr;
  // The error string belongs to SQLite and must be released with sqlite3_free, so it is copied
  // first.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

SqliteStatement::SqliteStatement(SqliteConnection &connection, const char *sql) : db_(connection.get()) {
  // PERSISTENT tells SQLite that the statement will be kept and run many times.
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) fail(db_, "prepare");
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

SqliteStatement &SqliteStatement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes now, so the viewed text does not have to outlive
// the binding.
SqliteStatement &SqliteStatement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "bind");
  return *this;
}

// The statement is rewound after the last row or after an error, so it holds no read open; on an
// error it then throws.
bool SqliteStatement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    sqlite3_reset(stmt_);
    return false;
  }
  sqlite3_reset(stmt_);
  fail(db_, "step");
}

int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

// The text must be fetched before the byte count so that the size matches the converted text; a
// NULL column gives an empty string.
std::string SqliteStatement::text(int column) const {
  const unsigned char *data = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  return data ? std::string(reinterpret_cast<const char *>(data), static_cast<size_t>(size)) : std::string();
}

// A reset alone keeps the bound values; clearing them leaves any parameter the next use does not
// bind as NULL.
void SqliteStatement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

}  // namespace quintara
