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
  explicit SqliteConnection(const std::string &path);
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

}  // namespace quintara
