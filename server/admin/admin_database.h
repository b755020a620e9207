// The database as quintara-admin opens it beside a running server: the file
// must exist, the server's schema is brought up to date, and every change is
// counted where the server looks for it (record_admin_change).
#pragma once

#include "store/sqlite_handle.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace quintara {

// A command that cannot be done: its message is printed as it is.
struct AdminError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws AdminError when the file is missing or is not a database.
std::unique_ptr<SqliteConnection> open_admin_database(const std::string &path);

// Inside a command's transaction: counts one change, which the server sees
// within kAdminChangePollMilliseconds and prints with `action`.
void record_admin_change(SqliteConnection &db, const std::string &action);

// A box by its public name (as in /boxes/NAME) or its MAC address: its MAC.
std::optional<std::string> find_box_mac(SqliteConnection &db, const std::string &box);

bool user_exists(SqliteConnection &db, const std::string &name);

}  // namespace quintara
