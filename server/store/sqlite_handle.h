// Thin owners of an SQLite connection and a prepared statement; errors
// become std::runtime_error with SQLite's message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quintara {

class SqliteConnection {
 public:
  // Create: a missing file becomes a new database. Existing: the file must
  // be there. ReadOnly: the file must be there and is not written.
  enum class Open { Create, Existing, ReadOnly };
  explicit SqliteConnection(const std::string &path, Open open = Open::Create);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection &) = delete;
  SqliteConnection &operator=(const SqliteConnection &) = delete;

  void execute(const char *sql);
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int changes() const { return sqlite3_changes(db_); }
  sqlite3 *get() const { return db_; }

 private:
  sqlite3 *db_ = nullptr;
};

class SqliteStatement {
 public:
  SqliteStatement(SqliteConnection &connection, const char *sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement &) = delete;
  SqliteStatement &operator=(const SqliteStatement &) = delete;

  // Parameters are numbered from 1, as in the SQL text (?1, ?2, ...).
  SqliteStatement &bind(int index, int64_t value);
  SqliteStatement &bind(int index, std::string_view text);

  // True while a row is available; resets the statement after the last row.
  bool step();
  int64_t integer(int column) const;
  std::string text(int column) const;
  // Clears bindings and rewinds, so the statement can be used again.
  void reset();

 private:
  sqlite3 *db_;
  sqlite3_stmt *stmt_ = nullptr;
};

// Rewinds a statement however its use ends, so the next use starts clean
// and no read stays open.
class StatementUse {
 public:
  explicit StatementUse(SqliteStatement &statement) : statement_(statement) {}
  ~StatementUse() { statement_.reset(); }
  SqliteStatement *operator->() { return &statement_; }
  SqliteStatement &operator*() { return statement_; }

 private:
  SqliteStatement &statement_;
};

// Rolls back unless committed, so a failure in the middle of a transaction
// leaves the database as it was before it.
class Transaction {
 public:
  Transaction(SqliteConnection &db, const char *begin) : db_(db) { db_.execute(begin); }
  ~Transaction() {
    if (!done_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    db_.execute("COMMIT");
    done_ = true;
  }

 private:
  SqliteConnection &db_;
  bool done_ = false;
};

}  // namespace quintara
