// quintara-admin: the operator's command on the statistics database of
// quintara-server (moderation, privacy, backups); see admin_command.h.
#include "admin/admin_command.h"

#include <iostream>

int main(int argc, char **argv) {
  return quintara::run_admin_command(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
