// The command line of quintara-admin: DATABASE COMMAND [ARGUMENTS], every
// command in one table with its arguments and its line of the usage text.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quintara {

std::string admin_usage();

// Runs the command `args` (without the program's name) names: 0 when it was
// done, 1 when it could not be (the reason on `err`), 2 for a wrong command
// line (with the usage text).
int run_admin_command(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

}  // namespace quintara
