// quintara-admin's commands on users and boxes: listing them, hiding a user
// from every page and document, renaming, describing and moving, resetting a
// password, and banning new user names. Each change is one transaction,
// counted for the server (record_admin_change); each prints what it did to
// `out` and throws AdminError when it cannot be done.
#pragma once

#include "store/sqlite_handle.h"

#include <optional>
#include <ostream>
#include <string>

namespace quintara {

// Users whose name holds `filter` (letters in either case), one a line.
void list_users(SqliteConnection &db, const std::string &filter, std::ostream &out);
// A user and their boxes.
void show_user(SqliteConnection &db, const std::string &name, std::ostream &out);

void set_user_hidden(SqliteConnection &db, const std::string &name, bool hidden, std::ostream &out);
// Refuses when `new_name` is taken or is not a name a report could carry.
void rename_user(SqliteConnection &db, const std::string &name, const std::string &new_name, std::ostream &out);
// Without a text the box shows the description its reports carry again.
void describe_box(SqliteConnection &db, const std::string &box, const std::optional<std::string> &text,
                  std::ostream &out);
void move_box(SqliteConnection &db, const std::string &box, const std::string &user, std::ostream &out);
void reset_password(SqliteConnection &db, const std::string &name, std::ostream &out);

// Patterns are SQL GLOB patterns ('*', '?', "[a-z]") matched against the
// whole name, A to Z in either case (SQLite lowers ASCII only): "*admin*"
// bans every name holding "admin". Without a pattern, lists the bans.
void ban_names(SqliteConnection &db, const std::optional<std::string> &pattern, std::ostream &out);
void unban_names(SqliteConnection &db, const std::string &pattern, std::ostream &out);

// Whether a report could carry `name` as its user name.
bool valid_user_name(const std::string &name);

}  // namespace quintara
