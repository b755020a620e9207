// quintara-admin backup and check: an online copy of the database taken
// while the server keeps storing reports, and the checks that a file is a
// sound database of this server.
#pragma once

#include "store/sqlite_handle.h"

#include <ostream>
#include <string>

namespace quintara {

// Copies what `db` holds when the copy starts into `file` (which must not
// exist) with SQLite's backup API, a few pages a step, then checks the copy
// (check_database). Throws AdminError; a failed copy is removed.
void backup_database(SqliteConnection &db, const std::string &file, std::ostream &out);

// PRAGMA integrity_check, and the tables and columns this server reads.
// Opens `file` read-only; throws AdminError with what is wrong.
void check_database(const std::string &file, std::ostream &out);

}  // namespace quintara
