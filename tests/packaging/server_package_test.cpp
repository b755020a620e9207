// The server's Debian package, as the target package-server made it: it holds
// the server's files and nothing else, depends on what the programs link, and
// installs, runs and goes with the real dpkg, in a private mount namespace
// where /etc, /usr and /var are laid over so that the machine's stay as they
// are. A removal keeps the state folder with its database; a purge does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "installed_tree.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"

namespace packaging {
namespace {

// Every file of the package, with its mode.
const std::map<std::string, std::string> kFiles = {
    {"/usr/sbin/quintara-server", "-rwxr-xr-x"},
    {"/usr/sbin/quintara-admin", "-rwxr-xr-x"},
    {"/usr/share/man/man8/quintara-admin.8", "-rw-r--r--"},
    {"/usr/bin/quintara-fleet", "-rwxr-xr-x"},
    {"/usr/share/man/man8/quintara-server.8", "-rw-r--r--"},
    {"/usr/share/man/man1/quintara-fleet.1", "-rw-r--r--"},
    {"/usr/lib/systemd/system/quintara-server.service", "-rw-r--r--"},
    {"/usr/lib/sysusers.d/quintara-server.conf", "-rw-r--r--"},
    {"/usr/lib/tmpfiles.d/quintara-server.conf", "-rw-r--r--"},
    {"/etc/default/quintara-server", "-rw-r--r--"},
};
const char kOptionsFile[] = "/etc/default/quintara-server";
const char kStateDir[] = "/var/lib/quintara";

std::string package_file() {
  for (const auto &entry : std::filesystem::directory_iterator(SERVER_PACKAGE_DIR)) {
    std::string name = entry.path().filename();
    if (name.rfind(SERVER_PACKAGE_STEM, 0) == 0 && entry.path().extension() == ".deb") return entry.path();
  }
  return "";
}

class ServerPackage : public testing::Test {
 protected:
  void SetUp() override {
    for (const char *tool : {"dpkg", "dpkg-deb"})
      if (!kit::installed(tool)) GTEST_SKIP() << tool << " is not installed";
    package_ = package_file();
    ASSERT_NE(package_, "") << "no " SERVER_PACKAGE_STEM "*.deb in " SERVER_PACKAGE_DIR;
  }
  std::string field(const std::string &name) { return run_command("dpkg-deb --field '" + package_ + "' " + name).out; }
  std::string package_;
};

TEST_F(ServerPackage, HoldsTheServersFilesAndNothingElse) {
  kit::CommandResult listing = run_command("dpkg-deb --contents '" + package_ + "'");
  ASSERT_EQ(listing.status, 0) << listing.out;
  // "MODE OWNER SIZE DATE TIME ./PATH", folders included.
  std::map<std::string, std::string> files;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string mode, owner, size, date, time, path;
    words >> mode >> owner >> size >> date >> time >> path;
    EXPECT_EQ(owner, "root/root") << line;
    if (mode[0] != 'd') files[path.substr(1)] = mode;
  }
  EXPECT_EQ(files, kFiles);
  EXPECT_EQ(field("Package"), "quintara-server\n");
  EXPECT_EQ(run_command("dpkg-deb --info '" + package_ + "' conffiles").out, std::string(kOptionsFile) + "\n");
}

// Depends names the package of every library the programs link, and the
// tools the maintainer scripts make the user and the state folder with.
TEST_F(ServerPackage, DependsOnWhatTheProgramsLink) {
  std::string depends = field("Depends");
  for (const char *tool : {"systemd-sysusers", "systemd-tmpfiles"}) {
    EXPECT_NE(depends.find(tool), std::string::npos) << depends;
  }
  // The libraries each program names itself (not theirs in turn), where the
  // dynamic linker finds them.
  std::set<std::string> libraries;
  for (const char *program : {BUILT_SERVER, BUILT_FLEET}) {
    std::map<std::string, std::string> found;  // soname: path
    std::istringstream ldd(run_command(std::string("ldd '") + program + "'").out);
    for (std::string line; std::getline(ldd, line);) {
      std::istringstream words(line);
      std::string soname, arrow, path;
      if (words >> soname >> arrow >> path && arrow == "=>") found[soname] = path;
    }
    std::istringstream dynamic(run_command(std::string("objdump -p '") + program + "'").out);
    for (std::string line; std::getline(dynamic, line);) {
      std::istringstream words(line);
      std::string key, soname;
      if (!(words >> key >> soname) || key != "NEEDED") continue;
      ASSERT_TRUE(found.count(soname)) << program << ": ldd does not find " << soname;
      libraries.insert(found[soname]);
    }
  }
  // The packages that hold them: dpkg knows a file by the path it was
  // unpacked to, which may differ from the linker's by /usr.
  std::string paths;
  for (const std::string &path : libraries) {
    std::string bare = path.rfind("/usr/", 0) == 0 ? path.substr(4) : path;
    paths += " '" + bare + "' '/usr" + bare + "'";
  }
  std::map<std::string, std::string> owners;  // path without /usr: package
  std::istringstream held(run_command("dpkg -S" + paths + " 2>/dev/null").out);
  for (std::string line; std::getline(held, line);) {
    size_t colon = line.find(':'), path = line.find(": /");
    if (colon == std::string::npos || path == std::string::npos) continue;
    std::string file = line.substr(path + 2);
    owners[file.rfind("/usr/", 0) == 0 ? file.substr(4) : file] = line.substr(0, colon);
  }
  std::set<std::string> packages;
  for (const std::string &path : libraries) {
    std::string bare = path.rfind("/usr/", 0) == 0 ? path.substr(4) : path;
    ASSERT_TRUE(owners.count(bare)) << "no package holds " << path;
    packages.insert(owners[bare]);
  }
  ASSERT_TRUE(packages.count("libc6")) << "no library found";
  // Depends is "NAME (VERSION), NAME, ...": a package may come with or without its version.
  std::set<std::string> depended;
  std::istringstream entries(depends);
  for (std::string entry; std::getline(entries, entry, ',');) {
    size_t start = entry.find_first_not_of(' ');
    if (start != std::string::npos) depended.insert(entry.substr(start, entry.find(' ', start) - start));
  }
  for (const std::string &package : packages) EXPECT_TRUE(depended.count(package)) << package << ": " << depends;
}

// The server's manual page names each file the package puts in /etc and
// /usr/lib, where an operator looks for it.
TEST_F(ServerPackage, ManualPageNamesTheFilesAnOperatorChanges) {
  std::string page =
      run_command("dpkg-deb --fsys-tarfile '" + package_ + "' | tar -xOf - ./usr/share/man/man8/quintara-server.8").out;
  ASSERT_NE(page.find(".TH QUINTARA-SERVER 8"), std::string::npos) << page;
  for (const auto &[path, mode] : kFiles) {
    if (path.rfind("/etc/", 0) == 0 || path.rfind("/usr/lib/", 0) == 0) {
      EXPECT_NE(page.find(path), std::string::npos) << path;
    }
  }
}

// What the script below prints, one "@@key=value" line each: the status of
// each dpkg run and what the file system holds after it.
const char kInstallRunRemove[] = R"script(
report() {  # KEY: whether each package file, the options file and the database are there
  for f in $FILES; do [ -e "$f" ] && echo "@@$1:$f=there" || echo "@@$1:$f=gone"; done
  [ -e /var/lib/quintara/stats.db ] && echo "@@$1:database=there" || echo "@@$1:database=gone"
  echo "@@$1:state=$(stat -c '%U %a' /var/lib/quintara 2>/dev/null)"
  echo "@@$1:user=$(getent passwd quintara | cut -d: -f6,7)"
}
dpkg -i "$PACKAGE"; echo "@@install=$?"
report installed
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify /usr/lib/systemd/system/quintara-server.service; echo "@@verify=$?"
fi
# The server as the service runs it: as its user, over the database in the state folder.
setpriv --reuid=quintara --regid=quintara --init-groups /usr/sbin/quintara-server -l 127.0.0.1:0 \
  /var/lib/quintara/stats.db >"$WORK/out" 2>&1 &
server=$!
for i in $(seq 100); do grep -q '^listening on' "$WORK/out" && break; sleep 0.1; done
echo "@@listening=$(grep -c '^listening on http://127.0.0.1:' "$WORK/out")"
kill -TERM $server; wait $server; echo "@@server=$?"
echo "@@database_owner=$(stat -c %U /var/lib/quintara/stats.db)"
dpkg -r quintara-server; echo "@@remove=$?"
report removed
echo "@@status=$(dpkg-query -W -f '${Status}' quintara-server)"
dpkg --purge quintara-server; echo "@@purge=$?"
report purged
)script";

TEST_F(ServerPackage, InstallsRunsAndIsRemovedKeepingItsState) {
  for (const char *tool : {"setpriv", "getent"})
    if (!kit::installed(tool)) GTEST_SKIP() << tool << " is not installed";
  // The machine's own copies, if any, are out of sight; so is man-db's
  // switch, so that dpkg does not rebuild the manual's index each time.
  kit::Namespaces system;
  system.pid = true;
  system.files = {{"/usr/sbin/quintara-server", std::nullopt},
                  {kOptionsFile, std::nullopt},
                  {kStateDir, std::nullopt},
                  {"/var/lib/man-db/auto-update", std::nullopt}};
  std::string why = kit::namespaceProblem(system);
  if (!why.empty()) GTEST_SKIP() << why;
  kit::ScratchDir work;
  std::string files;
  for (const auto &[path, mode] : kFiles) files += path + " ";
  kit::CommandResult result = run_command(
      "PACKAGE='" + package_ + "' WORK='" + work.path() + "' FILES='" + files + "'\n" + kInstallRunRemove, system);
  std::map<std::string, std::string> found = markers(result.out);
  ASSERT_EQ(found["install"], "0") << result.out;
  for (const auto &[path, mode] : kFiles) {
    EXPECT_EQ(found["installed:" + path], "there") << path;
    // A removal keeps the operator's options (a conffile) until the purge.
    bool options = path == kOptionsFile;
    EXPECT_EQ(found["removed:" + path], options ? "there" : "gone") << path;
    EXPECT_EQ(found["purged:" + path], "gone") << path;
  }
  EXPECT_EQ(found["installed:user"], std::string(kStateDir) + ":/usr/sbin/nologin");
  EXPECT_EQ(found["installed:state"], "quintara 700");
  if (found.count("verify")) {
    EXPECT_EQ(found["verify"], "0") << result.out;
  }
  EXPECT_EQ(found["listening"], "1") << result.out;
  EXPECT_EQ(found["server"], "0") << result.out;
  EXPECT_EQ(found["database_owner"], "quintara");

  EXPECT_EQ(found["remove"], "0") << result.out;
  EXPECT_EQ(found["removed:database"], "there");
  EXPECT_EQ(found["removed:state"], "quintara 700");
  EXPECT_EQ(found["status"], "deinstall ok config-files");

  EXPECT_EQ(found["purge"], "0") << result.out;
  EXPECT_EQ(found["purged:database"], "gone");
  EXPECT_EQ(found["purged:state"], "");
  // The user stays: files it owns may remain elsewhere.
  EXPECT_EQ(found["purged:user"], std::string(kStateDir) + ":/usr/sbin/nologin");
}

}  // namespace
}  // namespace packaging
