// Where the installation fixture put the daemon's files, and how the tests
// run commands: plainly, or in private PID and network namespaces.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/child_process.h"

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

// A test run on each installation: the parameter says whether the one with
// --prefix (skipped when an absolute install directory kept it from being
// made) or the one in DESTDIR.
class EachInstallation : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override;
  InstalledTree tree_;
};
// The name of each: "WithPrefix", "WithDestdir".
std::string installation_name(const testing::TestParamInfo<bool> &info);

// The namespaces of a box: a private PID namespace with its own /proc and a
// private network namespace whose eth0 is a veth with the hardware address
// 00:1a:2b:3c:4d:5e and whose loopback is up. Nothing started inside
// survives its first process, and no daemon outside can see the ones inside.
kit::Namespaces box_namespaces();

// Runs a command through /bin/sh, in the namespaces given (box_namespaces()
// makes it the first process of a box's); its standard error goes into out as
// well.
kit::CommandResult run_command(const std::string &command, const kit::Namespaces &namespaces = {});

// What groff (with every warning) and man-db, reading the page file as a user
// does, say about a manual page: empty when it renders cleanly.
std::string man_page_complaints(const std::string &path);

// The lines "@@key=value" of a script's output.
std::map<std::string, std::string> markers(const std::string &output);

}  // namespace packaging
