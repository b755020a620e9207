// The installed tree: every file in its place and mode, the binary as built,
// no settings file of its own, and an init script that names the installed
// paths (never the DESTDIR it was staged in).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "installed_tree.h"
#include "support/file_text.h"

namespace packaging {
namespace {

struct ExpectedFile {
  const char *dir;
  const char *name;
  bool executable;
};

const ExpectedFile kExpectedFiles[] = {
    {INSTALL_SBINDIR, "morvo", true},
    {INSTALL_MANDIR "/man8", "morvo.8", false},
    {INSTALL_MANDIR "/man5", "morvo.conf.5", false},
    {INSTALL_DOCDIR, "morvo.conf.example", false},
    {INSTALL_SYSCONFDIR "/init.d", "morvo", true},
};

using InstallTree = EachInstallation;

TEST_P(InstallTree, HoldsEveryFileWithItsMode) {
  for (const ExpectedFile &file : kExpectedFiles) {
    struct stat st;
    std::string path = tree_.path(file.dir, file.name);
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path << " is missing";
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ((st.st_mode & S_IXUSR) != 0, file.executable) << path;
    EXPECT_GT(st.st_size, 0) << path;
  }
}

TEST_P(InstallTree, BinaryIsTheBuiltDaemon) {
  std::string installed = kit::readFile(tree_.path(INSTALL_SBINDIR, "morvo"));
  ASSERT_FALSE(installed.empty());
  EXPECT_TRUE(installed == kit::readFile(BUILT_DAEMON));
}

TEST_P(InstallTree, InstallsNoSettingsFileOfItsOwn) {
  // A user's /etc/morvo.conf must survive every installation.
  std::string top = tree_.root.empty() ? tree_.prefix : tree_.root;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(top)) {
    EXPECT_NE(entry.path().filename(), "morvo.conf") << entry.path();
  }
}

TEST_P(InstallTree, InitScriptNamesTheInstalledPaths) {
  std::string script = kit::readFile(tree_.path(INSTALL_SYSCONFDIR "/init.d", "morvo"));
  EXPECT_NE(script.find("DAEMON=\"" + tree_.installed_path(INSTALL_SBINDIR, "morvo") + "\"\n"), std::string::npos)
      << script;
  EXPECT_NE(script.find(". \"" + tree_.installed_path(INSTALL_SYSCONFDIR "/default", "morvo") + "\""),
            std::string::npos)
      << script;
  if (!tree_.root.empty()) {
    EXPECT_EQ(script.find(tree_.root), std::string::npos);
  }
  EXPECT_EQ(script.find("@QUINTARA_"), std::string::npos) << "a placeholder was left unfilled";
}

INSTANTIATE_TEST_SUITE_P(Installations, InstallTree, testing::Values(false, true), installation_name);

}  // namespace
}  // namespace packaging
