// The server's part of the installed tree: the programs as built, their
// manual pages, the unit with the files that make its user and state folder,
// and the options file; a unit that names the installed paths (never the
// DESTDIR it was staged in) and the user and folder those files make.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "installed_tree.h"
#include "support/file_text.h"

namespace packaging {
namespace {

// The options file lies in /etc when the prefix is /usr, as in the package.
std::string options_dir(const InstalledTree &tree) {
  std::string sysconfdir = INSTALL_SYSCONFDIR;
  if (sysconfdir[0] != '/' && tree.prefix == "/usr") sysconfdir = "/etc";
  return sysconfdir + "/default";
}

struct ExpectedFile {
  std::string dir;
  const char *name;
  const char *built;  // the program it is a copy of, or none
};

std::vector<ExpectedFile> server_files(const InstalledTree &tree) {
  return {
      {INSTALL_SBINDIR, "quintara-server", BUILT_SERVER},     {INSTALL_BINDIR, "quintara-fleet", BUILT_FLEET},
      {INSTALL_SBINDIR, "quintara-admin", BUILT_ADMIN},       {INSTALL_MANDIR "/man8", "quintara-admin.8", nullptr},
      {INSTALL_MANDIR "/man8", "quintara-server.8", nullptr}, {INSTALL_MANDIR "/man1", "quintara-fleet.1", nullptr},
      {SYSTEMD_UNITDIR, "quintara-server.service", nullptr},  {SYSUSERSDIR, "quintara-server.conf", nullptr},
      {TMPFILESDIR, "quintara-server.conf", nullptr},         {options_dir(tree), "quintara-server", nullptr},
  };
}

// The words of the first line of `text` that starts with `start`, after it.
std::vector<std::string> line_words(const std::string &text, const std::string &start) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, start.size(), start) != 0) continue;
    std::istringstream words(line.substr(start.size()));
    std::vector<std::string> found;
    for (std::string word; words >> word;) found.push_back(word);
    return found;
  }
  return {};
}

class ServerInstallTree : public EachInstallation {
 protected:
  std::string unit() const { return kit::readFile(tree_.path(SYSTEMD_UNITDIR, "quintara-server.service")); }
};

TEST_P(ServerInstallTree, HoldsEveryFileWithItsMode) {
  for (const ExpectedFile &file : server_files(tree_)) {
    struct stat st;
    std::string path = tree_.path(file.dir, file.name);
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path << " is missing";
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ(st.st_mode & 07777, file.built ? 0755u : 0644u) << path;
    EXPECT_GT(st.st_size, 0) << path;
    if (file.built) {
      EXPECT_TRUE(kit::readFile(path) == kit::readFile(file.built)) << path << " is not " << file.built;
    }
  }
}

TEST_P(ServerInstallTree, UnitNamesTheInstalledPaths) {
  std::string text = unit();
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.find("\nExecStart=" + tree_.installed_path(INSTALL_SBINDIR, "quintara-server") +
                      " $QUINTARA_SERVER_ARGS /var/lib/quintara/stats.db\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nEnvironmentFile=-" + tree_.installed_path(options_dir(tree_), "quintara-server") + "\n"),
            std::string::npos)
      << text;
  if (!tree_.root.empty()) {
    EXPECT_EQ(text.find(tree_.root), std::string::npos);
  }
  EXPECT_EQ(text.find("@QUINTARA_"), std::string::npos) << "a placeholder was left unfilled";
  // The options file sets what the unit passes on.
  std::string options = kit::readFile(tree_.path(options_dir(tree_), "quintara-server"));
  EXPECT_NE(options.find("\nQUINTARA_SERVER_ARGS="), std::string::npos) << options;
}

// The unit runs as the user the sysusers.d file makes, over a database in the
// folder the tmpfiles.d file makes for that user, which is its state folder.
TEST_P(ServerInstallTree, UnitUserAndStateFolderAreTheOnesMade) {
  std::string text = unit();
  std::vector<std::string> user = line_words(text, "User=");
  std::vector<std::string> state = line_words(text, "StateDirectory=");
  std::vector<std::string> command = line_words(text, "ExecStart=");
  ASSERT_EQ(user.size(), 1u) << text;
  ASSERT_EQ(state.size(), 1u) << text;
  ASSERT_FALSE(command.empty());
  std::string state_dir = "/var/lib/" + state[0];
  EXPECT_EQ(command.back().rfind(state_dir + "/", 0), 0u) << command.back() << " is not in " << state_dir;

  std::vector<std::string> made_user = line_words(kit::readFile(tree_.path(SYSUSERSDIR, "quintara-server.conf")), "u ");
  ASSERT_FALSE(made_user.empty());
  EXPECT_EQ(made_user[0], user[0]);
  // d PATH MODE USER GROUP AGE
  std::vector<std::string> made_dir = line_words(kit::readFile(tree_.path(TMPFILESDIR, "quintara-server.conf")), "d ");
  ASSERT_EQ(made_dir.size(), 5u);
  EXPECT_EQ(made_dir[0], state_dir);
  EXPECT_EQ(made_dir[2], user[0]);
  EXPECT_EQ(made_dir[1], line_words(text, "StateDirectoryMode=").at(0));
}

INSTANTIATE_TEST_SUITE_P(Installations, ServerInstallTree, testing::Values(false, true), installation_name);

}  // namespace
}  // namespace packaging
