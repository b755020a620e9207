// The commands of quintara-admin by name.
#include "admin/admin_command.h"

#include "admin/admin_database.h"
#include "admin/backup.h"
#include "admin/moderation.h"
#include "admin/user_deletion.h"

#include <functional>
#include <memory>
#include <optional>

namespace quintara {
namespace {

using Arguments = std::vector<std::string>;

// One row of the command table: its word on the command line, its usage, its argument counts, its
// help line and its action.
struct Command {
  const char *name;
  const char *arguments;  // as the usage text shows them
  // run_admin_command refuses counts outside min..max before opening the database, so each action
  // may index a[0] to a[min_arguments-1] without checking.
  size_t min_arguments;
  size_t max_arguments;
  const char *what;
  // Runs on the open database, or without one (check).
  std::function<void(SqliteConnection &, const std::string &path, const Arguments &, std::ostream &)> run;
};

// Returns nullopt when the argument is absent, so callers can tell a missing argument from an
// empty one.
std::optional<std::string> optional_argument(const Arguments &args, size_t index) {
  return index < args.size() ? std::optional<std::string>(args[index]) : std::nullopt;
}

const std::vector<Command> &commands() {
  // Built once, on the first call; the rows' order is the order of the usage text's lines.
  static const std::vector<Command> table = {
      {"users", "[TEXT]", 0, 1, "list the users, or those whose name holds TEXT",
       [](SqliteConnection &db, const std::string &, const Arguments &a, std::ostream &out) {
         list_users(db, a.empty() ? std::string() : a[0], out);
       }},
      {"user", "NAME", 1, 1, "show a user and their boxes",
       [](SqliteConnection &db, const std::string &, const Arguments &a, std::ostream &out) {
         show_user(db, a[0], out);
       }},
      {"hide-user", "NAME", 1, 1, "leave a user and their boxes out of every page and document",
       [](SqliteConnection &db, const std::string &, const Arguments &a, std::ostream &out) {
         set_user_hidden(db, a[0], true, out);
       }},
      {"show-user", "NAME", 1, 1, "show a hidden user again",
       [](SqliteConnection &db, const std::string &, const Arguments &a, std::ostream &out) {
         set_user_hidden(db, a[0], false, out);
       }},
      {"rename-user", "NAME NEW", 2, 2, "rename a user (their boxes must then report as NEW)",
       [](SqliteConnection &db, const std::string &, const Arguments &a, std::ostream &out) {
         rename_user(db, a[0], a[1], out);
       }},
      {"describe-box", "BOX [TEXT]", 1, 2, "show TEXT as a box's description; without it, the box's own",
       [](SqliteConnection &db, const std::string &, const Arguments &a, std::ostream &out) {
         describe_box(db, a[0], optional_argument(a, 1), out);
       }},
      {"move-box", "BOX USER", 2, 2, "give a box to another user",
       [](SqliteConnection &db, const std::string &, const Arguments &a, std::ostream &out) {
         move_box(db, a[0], a[1], out);
       }},
      {"delete-user", "NAME", 1, 1, "delete a user, their boxes and boots, leaving no trace in the files",
       [](SqliteConnection &db, const std::string &path, const Arguments &a, std::ostream &out) {
         // Only delete-user uses the database's path as well as the open connection.
         delete_user(db, path, a[0], out);
       }},
      {"reset-password", "NAME", 1, 1, "let the next report under NAME set a new password",
       [](SqliteConnection &db, const std::string &, const Arguments &a, std::ostream &out) {
         reset_password(db, a[0], out);
       }},
      {"ban-names", "[PATTERN]", 0, 1, "refuse new user names matching PATTERN (GLOB, any case); list the bans",
       [](SqliteConnection &db, const std::string &, const Arguments &a, std::ostream &out) {
         ban_names(db, optional_argument(a, 0), out);
       }},
      {"unban-names", "PATTERN", 1, 1, "lift a ban",
       [](SqliteConnection &db, const std::string &, const Arguments &a, std::ostream &out) {
         unban_names(db, a[0], out);
       }},
      {"backup", "FILE", 1, 1, "copy the database into the new FILE while the server runs, and check the copy",
       [](SqliteConnection &db, const std::string &, const Arguments &a, std::ostream &out) {
         backup_database(db, a[0], out);
       }},
      {"check", "[FILE]", 0, 1, "check FILE (a backup), or the database, for damage and for this server's tables",
       nullptr},
  };
  return table;
}

}  // namespace

std::string admin_usage() {
  std::string usage =
      "usage: quintara-admin DATABASE COMMAND [ARGUMENTS]\n"
      "       quintara-admin -h\n"
      "Changes the statistics database of quintara-server, also while it runs; the server\n"
      "shows each change within a second. BOX is a box's public name or its MAC address.\n"
      "Commands:\n";
  for (const Command &command : commands()) {
    std::string head = std::string("  ") + command.name + " " + command.arguments;
    // Pads each head to 27 characters so the help texts line up, and a longer head still gets one
    // blank: "  users [TEXT]" (14) becomes 27, while a 30-character head becomes 31.
    head.resize(std::max<size_t>(head.size() + 1, 27), ' ');
    usage += head + command.what + "\n";
  }
  return usage;
}

int run_admin_command(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  // Help is only recognised when it is the sole argument; otherwise "-h" would be taken as the
  // database path.
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    out << admin_usage();
    return 0;
  }
  if (args.size() < 2) {
    err << "quintara-admin: give a database and a command\n" << admin_usage();
    return 2;
  }
  const std::string &path = args[0];
  const Command *command = nullptr;
  for (const Command &candidate : commands())
    if (args[1] == candidate.name) command = &candidate;
  if (!command) {
    err << "quintara-admin: no command \"" << args[1] << "\"\n" << admin_usage();
    return 2;
  }
  Arguments arguments(args.begin() + 2, args.end());
  // For example, "move-box BOX" gives 1 argument against a minimum of 2, and only that command's
  // usage line is printed.
  if (arguments.size() < command->min_arguments || arguments.size() > command->max_arguments) {
    err << "quintara-admin: usage: quintara-admin DATABASE " << command->name << " " << command->arguments << "\n";
    return 2;
  }
  try {
    if (!command->run) {
      // With FILE the backup is checked; without it, the database named first is checked,
      // read-only.
      check_database(arguments.empty() ? path : arguments[0], out);
      return 0;
    }
    // This may throw an AdminError for a missing file, which the catch below turns into exit code
    // 1.
    std::unique_ptr<SqliteConnection> db = open_admin_database(path);
    command->run(*db, path, arguments, out);
    return 0;
  } catch (const std::exception &error) {
    err << "quintara-admin: " << command->name << ": " << error.what() << "\n";
    return 1;
  }
}

}  // namespace quintara
