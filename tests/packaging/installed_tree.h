// Where the installation fixture put the daemon's files, and how the tests
// run commands: plainly, or in private PID and network namespaces.
#pragma once

#include <map>
#include <string>

namespace packaging {

// One installation: files installed for `prefix` that lie under `root` here
// (root is the DESTDIR, or empty for an installation with --prefix).
struct InstalledTree {
  std::string root;
  std::string prefix;

  // The path a file of an install directory has on the box, without root.
  std::string installed_path(const std::string &dir, const std::string &name) const;
  // The same file on this machine.
  std::string path(const std::string &dir, const std::string &name) const;
};

InstalledTree destdir_tree();
InstalledTree prefix_tree();

struct CommandResult {
  int status;          // exit status, or -1 when the command did not end normally
  std::string output;  // standard output and standard error
};

// Runs a command through /bin/sh.
CommandResult run_command(const std::string &command);

std::string read_file(const std::string &path);
// Writes a file through a temporary name, so that readers see all or nothing.
void write_file(const std::string &path, const std::string &text);

// A fresh directory for one test.
std::string make_work_dir();

// Whether private PID and network namespaces with a veth pair can be made
// here; if not, why not.
bool box_namespace_available(std::string *reason);

// Runs a shell script as PID 1 of a private PID namespace with its own /proc,
// in a private network namespace whose eth0 is a veth with the hardware
// address 00:1a:2b:3c:4d:5e and whose loopback is up. Nothing started inside
// survives it, and no daemon outside can see the ones started inside.
CommandResult run_in_box_namespace(const std::string &script);

// The lines "@@key=value" of a script's output.
std::map<std::string, std::string> markers(const std::string &output);

}  // namespace packaging
