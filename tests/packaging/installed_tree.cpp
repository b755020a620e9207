// Paths of the installation fixture's trees and the command runners of the
// packaging tests.
#include "installed_tree.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace packaging {

std::string InstalledTree::installed_path(const std::string &dir, const std::string &name) const {
  std::string base = dir.empty() || dir[0] != '/' ? prefix + "/" + dir : dir;
  return base + "/" + name;
}

std::string InstalledTree::path(const std::string &dir, const std::string &name) const {
  return root + installed_path(dir, name);
}

InstalledTree destdir_tree() { return {TREE_DIR "/destdir", INSTALL_PREFIX}; }
InstalledTree prefix_tree() { return {"", TREE_DIR "/prefix"}; }

CommandResult run_command(const std::string &command) {
  CommandResult result{-1, ""};
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, n);
  int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string &path, const std::string &text) {
  std::string temporary = path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary);
    out << text;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

std::string make_work_dir() {
  std::string pattern = std::string(TREE_DIR) + "-work-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

namespace {

const char kBoxSetup[] =
    "set -e\n"
    "ip link set lo up\n"
    "ip link add eth0 type veth peer name eth1\n"
    "ip link set eth0 address 00:1a:2b:3c:4d:5e\n"
    "ip link set eth0 up\n"
    "set +e\n";

}  // namespace

CommandResult run_in_box_namespace(const std::string &script) {
  std::string file = make_work_dir() + "/script.sh";
  write_file(file, std::string(kBoxSetup) + script);
  return run_command("unshare --pid --fork --mount-proc --net sh " + file);
}

bool box_namespace_available(std::string *reason) {
  CommandResult probe = run_in_box_namespace("true\n");
  if (probe.status == 0) return true;
  *reason =
      "private PID and network namespaces with a veth pair are not available "
      "(needs root or user namespaces, unshare and ip): " +
      probe.output;
  return false;
}

std::map<std::string, std::string> markers(const std::string &output) {
  std::map<std::string, std::string> found;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 2, "@@") != 0) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    found[line.substr(2, eq - 2)] = line.substr(eq + 1);
  }
  return found;
}

}  // namespace packaging
