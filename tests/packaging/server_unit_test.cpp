// The installed systemd unit of the server, checked by systemd's own tools
// (systemd-analyze verify and security), and its lockdown held against what
// the server really does: every system call and socket family it uses while
// it starts, takes reports, serves documents and stops, seen with strace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "installed_tree.h"
#include "support/file_text.h"
#include "support/loopback_http_client.h"
#include "support/proc_info.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"

namespace packaging {
namespace {

const char kUnitName[] = "quintara-server.service";
// The exposure `systemd-analyze security` may give at most: "OK" ends there.
const double kMostExposure = 2.0;

std::string unit_path(const InstalledTree &tree) { return tree.path(SYSTEMD_UNITDIR, kUnitName); }

std::string why_no_systemd_analyze() {
  return kit::installed("systemd-analyze") ? "" : "systemd-analyze is not installed (package systemd)";
}

// The values of every line "KEY=..." of the unit, in order, split at blanks.
std::vector<std::vector<std::string>> unit_settings(const std::string &unit, const std::string &key) {
  std::vector<std::vector<std::string>> settings;
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    std::istringstream words(line.substr(key.size() + 1));
    settings.emplace_back();
    for (std::string word; words >> word;) settings.back().push_back(word);
  }
  return settings;
}

TEST(ServerUnit, PassesSystemdAnalyzeVerify) {
  std::string why = why_no_systemd_analyze();
  if (!why.empty()) GTEST_SKIP() << why;
  // Only the installation with --prefix has the program where its unit says.
  if (!PREFIX_RUN) GTEST_SKIP() << "an install directory is absolute, so no installation with --prefix was made";
  InstalledTree tree = prefix_tree();
  // The unit's Documentation= is looked up with man: the installed page.
  kit::CommandResult result = run_command("MANPATH='" + tree.installed_path(INSTALL_MANDIR, "") +
                                          "' systemd-analyze verify '" + unit_path(tree) + "'");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out.find(kUnitName), std::string::npos) << result.out;
}

TEST(ServerUnit, SecurityExposureIsOk) {
  std::string why = why_no_systemd_analyze();
  if (!why.empty()) GTEST_SKIP() << why;
  kit::CommandResult result =
      run_command("systemd-analyze security --no-pager --offline=true '" + unit_path(destdir_tree()) + "'");
  if (result.out.find("--offline") != std::string::npos && result.status != 0)
    GTEST_SKIP() << "this systemd-analyze cannot rate a unit file offline: " << result.out;
  ASSERT_EQ(result.status, 0) << result.out;
  std::smatch found;
  std::regex overall(std::string("Overall exposure level for ") + kUnitName + ": ([0-9]+\\.[0-9]+) (\\w+)");
  ASSERT_TRUE(std::regex_search(result.out, found, overall)) << result.out;
  double exposure = std::stod(found[1]);
  EXPECT_LE(exposure, kMostExposure) << result.out;
  EXPECT_EQ(found[2], "OK") << result.out;
  std::cout << "systemd-analyze security: " << found[1] << " " << found[2] << "\n";
}

// The system calls of each group that `systemd-analyze syscall-filter`
// lists, with the groups inside a group opened.
class SystemCallGroups {
 public:
  explicit SystemCallGroups(const std::string &listing) {
    std::istringstream lines(listing);
    std::string group;
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      if (line[0] == '@') {
        group = line;
      } else if (!group.empty()) {
        std::string item = line.substr(line.find_first_not_of(' '));
        if (item[0] != '#') members_[group].push_back(item);
      }
    }
  }
  bool empty() const { return members_.empty(); }
  // The calls an item names: a group's, or the call itself.
  std::set<std::string> calls(const std::string &item) const {
    std::set<std::string> found;
    std::function<void(const std::string &)> add = [&](const std::string &name) {
      auto group = members_.find(name);
      if (group == members_.end()) {
        if (name[0] != '@') found.insert(name);
        return;
      }
      for (const std::string &member : group->second) add(member);
    };
    add(item);
    return found;
  }

 private:
  std::map<std::string, std::vector<std::string>> members_;
};

// The calls the unit's SystemCallFilter= lines let through: the allow list,
// less what a later "~" line denies.
std::set<std::string> allowed_calls(const std::string &unit, const SystemCallGroups &groups) {
  std::set<std::string> allowed;
  for (const std::vector<std::string> &setting : unit_settings(unit, "SystemCallFilter")) {
    bool deny = !setting.empty() && setting[0][0] == '~';
    for (std::string item : setting) {
      if (item[0] == '~') item.erase(0, 1);
      for (const std::string &call : groups.calls(item)) deny ? (void)allowed.erase(call) : (void)allowed.insert(call);
    }
  }
  return allowed;
}

TEST(ServerUnit, LockdownAdmitsEverythingTheServerDoes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' run-time makes system calls of its own";
#endif
  for (const char *tool : {"strace", "systemd-analyze", "setpriv"})
    if (!kit::installed(tool)) GTEST_SKIP() << tool << " is not installed";
  InstalledTree tree = destdir_tree();
  std::string unit = kit::readFile(unit_path(tree));
  SystemCallGroups groups(run_command("systemd-analyze syscall-filter --no-pager").out);
  ASSERT_FALSE(groups.empty());
  std::set<std::string> allowed = allowed_calls(unit, groups);
  ASSERT_FALSE(allowed.empty()) << "the unit filters no system calls";

  // As the service does, the server runs as a user without privileges (when
  // started as root: SQLite, for one, hands its files to their owner then).
  kit::ScratchDir scratch;
  std::string state = scratch.file("state");
  std::filesystem::create_directory(state);
  std::vector<std::string> as_user;
  if (geteuid() == 0) {
    ASSERT_EQ(chown(state.c_str(), 65534, 65534), 0);
    std::filesystem::permissions(scratch.path(),
                                 std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    as_user = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    kit::CommandResult reach = kit::runCommand({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "test",
                                                "-x", tree.path(INSTALL_SBINDIR, "quintara-server")});
    if (reach.status != 0) GTEST_SKIP() << "user 65534 cannot run the installed server in " << tree.root;
  }
  std::string trace = state + "/trace";
  kit::ChildOptions command =
      kit::quietServerCommand(tree.path(INSTALL_SBINDIR, "quintara-server"), state + "/stats.db");
  std::vector<std::string> traced = as_user;
  traced.insert(traced.end(), {"strace", "-f", "-qq", "-o", trace});
  command.argv.insert(command.argv.begin(), traced.begin(), traced.end());
  {
    kit::ServerProcess server(command);
    kit::CommandResult fleet = kit::runCommand(
        {tree.path(INSTALL_BINDIR, "quintara-fleet"), "-s", server.address(), "-b", "6", "-g", "2", "-r", "2"}, 60000);
    EXPECT_EQ(fleet.status, 0) << fleet.out << fleet.err;
    for (const char *target : {"/getXML.php?group=1&limit=10", "/", "/api/v1/summary"}) {
      EXPECT_EQ(kit::httpExchange(server.port(), kit::httpGet(target), 10000).status(), 200) << target;
    }
    // The server is strace's child: it ends first, then strace with it.
    for (pid_t child : kit::childrenOf(server.pid())) kill(child, SIGTERM);
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.errors();
  }

  // "PID name(arguments) = result", or the rest of a call strace had to split.
  std::regex call_line("^[0-9]+ +([a-z_0-9]+)\\((.*)");
  std::regex family("^(AF_[A-Z0-9]+)");
  std::set<std::string> allowed_families;
  for (const std::vector<std::string> &setting : unit_settings(unit, "RestrictAddressFamilies"))
    allowed_families.insert(setting.begin(), setting.end());
  std::set<std::string> calls, families;
  std::istringstream lines(kit::readFile(trace));
  for (std::string line; std::getline(lines, line);) {
    std::smatch found;
    if (!std::regex_search(line, found, call_line)) continue;
    std::string call = found[1], arguments = found[2];
    calls.insert(call);
    std::smatch first;
    if ((call == "socket" || call == "socketpair") && std::regex_search(arguments, first, family))
      families.insert(first[1]);
    bool mapping = call == "mmap" || call == "mprotect" || call == "pkey_mprotect";
    EXPECT_FALSE(mapping && arguments.find("PROT_WRITE") != std::string::npos &&
                 arguments.find("PROT_EXEC") != std::string::npos)
        << "MemoryDenyWriteExecute= refuses: " << line;
  }
  ASSERT_TRUE(calls.count("accept4") || calls.count("accept")) << "the trace saw no connection";
  for (const std::string &call : calls) EXPECT_TRUE(allowed.count(call)) << "SystemCallFilter= refuses " << call;
  ASSERT_TRUE(families.count("AF_INET")) << "the trace saw no listening socket";
  for (const std::string &used : families)
    EXPECT_TRUE(allowed_families.count(used)) << "RestrictAddressFamilies= refuses " << used;
}

}  // namespace
}  // namespace packaging
