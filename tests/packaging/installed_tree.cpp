// Paths of the installation fixture's trees and the command runners of the
// packaging tests.
#include "installed_tree.h"

#include <sstream>

namespace packaging {

std::string InstalledTree::installed_path(const std::string &dir, const std::string &name) const {
  // A relative install directory lies under prefix and an absolute one stands as it is:
  // "share/doc" with prefix "/usr/local" gives "/usr/local/share/doc/NAME", while "/etc" gives
  // "/etc/NAME".
  std::string base = dir.empty() || dir[0] != '/' ? prefix + "/" + dir : dir;
  return base + "/" + name;
}

std::string InstalledTree::path(const std::string &dir, const std::string &name) const {
  // root is joined as plain text in front of the installed path, so a DESTDIR tree yields the
  // staged copy of the very path the box would use.
  return root + installed_path(dir, name);
}

// The DESTDIR tree holds files for the configured prefix under TREE_DIR/destdir; the --prefix tree
// has no root and installs straight into TREE_DIR/prefix.
InstalledTree destdir_tree() { return {TREE_DIR "/destdir", INSTALL_PREFIX}; }
InstalledTree prefix_tree() { return {"", TREE_DIR "/prefix"}; }

void EachInstallation::SetUp() {
  // false picks the DESTDIR tree; true picks the --prefix tree only when PREFIX_RUN says it was
  // made.
  if (!GetParam()) {
    tree_ = destdir_tree();
  } else if (PREFIX_RUN) {
    tree_ = prefix_tree();
  } else {
    GTEST_SKIP() << "an install directory is absolute, so no installation with --prefix was made";
  }
}

std::string installation_name(const testing::TestParamInfo<bool> &info) {
  return info.param ? "WithPrefix" : "WithDestdir";
}

kit::Namespaces box_namespaces() {
  kit::Namespaces box;
  box.pid = true;
  box.network = true;
  // The init script test expects the daemon to log this address as "MAC=001A2B3C4D5E by
  // Interface=eth0".
  box.eth0Mac = "00:1a:2b:3c:4d:5e";
  return box;
}

kit::CommandResult run_command(const std::string &command, const kit::Namespaces &namespaces) {
  kit::ChildOptions options;
  options.argv = {"sh", "-c", command};
  options.stderrToStdout = true;
  options.namespaces = namespaces;
  return kit::runCommand(options, 60000);
}

std::string man_page_complaints(const std::string &path) {
  std::string complaints;
  for (const char *renderer : {"groff -man -ww -z ", "MANWIDTH=80 man --warnings=all -l >/dev/null "}) {
    kit::CommandResult result = run_command(renderer + path);
    // Any nonzero status or any output at all, even a lone warning, counts, and each renderer's
    // complaints are added up.
    if (result.status != 0 || !result.out.empty())
      complaints += renderer + path + ": status " + std::to_string(result.status) + "\n" + result.out;
  }
  return complaints;
}

std::map<std::string, std::string> markers(const std::string &output) {
  std::map<std::string, std::string> found;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // "@@start=0" yields key "start" and value "0"; the value keeps all after the first '=', and a
    // repeated key keeps its last value.
    if (line.compare(0, 2, "@@") != 0) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    found[line.substr(2, eq - 2)] = line.substr(eq + 1);
  }
  return found;
}

}  // namespace packaging
