// quintara-admin delete-user: a user, their boxes and boots removed so that
// nothing of them stays in the database's files, the log and its index
// included (a person's right to be forgotten).
#pragma once

#include "store/sqlite_handle.h"

#include <ostream>
#include <string>

namespace quintara {

// `path` is the database `db` has open; its files are searched afterwards
// for the name and the password hash. Throws AdminError when the user does
// not exist or a trace could not be wiped (while another program holds the
// log, for instance: then run it again).
void delete_user(SqliteConnection &db, const std::string &path, const std::string &name, std::ostream &out);

}  // namespace quintara
