// The manual pages of the server, its operator's command and the fleet render
// without warnings and name every option and command the programs' own usage
// texts print, so that an option or command added to a program without its
// manual fails here.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "installed_tree.h"
#include "support/file_text.h"

namespace packaging {
namespace {

struct ProgramPage {
  const char *program_dir;
  const char *program;
  const char *page_dir;
  const char *page;
  const char *named_option;  // one option its usage text surely names
};

const ProgramPage kPages[] = {
    {INSTALL_SBINDIR, "quintara-server", INSTALL_MANDIR "/man8", "quintara-server.8", "--listen"},
    {INSTALL_SBINDIR, "quintara-admin", INSTALL_MANDIR "/man8", "quintara-admin.8", "-h"},
    {INSTALL_BINDIR, "quintara-fleet", INSTALL_MANDIR "/man1", "quintara-fleet.1", "-s"},
};

// The commands of quintara-admin's usage text: the first word of each line
// indented by two blanks.
std::set<std::string> commands_named(const std::string &usage) {
  std::set<std::string> commands;
  std::regex command("(^|\n)  ([a-z][a-z-]*)");
  for (std::sregex_iterator it(usage.begin(), usage.end(), command), end; it != end; ++it) commands.insert((*it)[2]);
  return commands;
}

// "-l" or "--listen" where a usage text names an option: after a blank, a
// comma or an opening bracket.
std::set<std::string> options_named(const std::string &usage) {
  std::set<std::string> options;
  std::regex option("(^|[ ,\\[])(--?[A-Za-z][A-Za-z0-9-]*)");
  for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it) options.insert((*it)[2]);
  return options;
}

// An option as a manual page writes it, every '-' as "\-", and whole: not
// the end of a longer option ("-t" in "--threads") nor the start of one
// ("--max-connections" in "--max-connections-per-address").
std::regex in_page(const std::string &option) {
  std::string escaped = std::regex_replace(option, std::regex("-"), "\\\\-");
  return std::regex("(^|[^-])" + escaped + "(?![A-Za-z0-9]|\\\\-)");
}

TEST(ServerManualPages, RenderWithoutWarnings) {
  for (const ProgramPage &page : kPages) {
    EXPECT_EQ(man_page_complaints(destdir_tree().path(page.page_dir, page.page)), "") << page.page;
  }
}

TEST(ServerManualPages, NameEveryOptionOfTheUsageText) {
  InstalledTree tree = destdir_tree();
  for (const ProgramPage &page : kPages) {
    SCOPED_TRACE(page.program);
    kit::CommandResult usage = kit::runCommand({tree.path(page.program_dir, page.program), "-h"});
    ASSERT_EQ(usage.status, 0) << usage.err;
    std::set<std::string> options = options_named(usage.out);
    ASSERT_TRUE(options.count(page.named_option)) << usage.out;
    std::string text = kit::readFile(tree.path(page.page_dir, page.page));
    ASSERT_FALSE(text.empty());
    for (const std::string &option : options) {
      EXPECT_TRUE(std::regex_search(text, in_page(option))) << option << " is not in " << page.page;
    }
  }
}

TEST(ServerManualPages, NameEveryCommandOfTheAdminUsageText) {
  InstalledTree tree = destdir_tree();
  kit::CommandResult usage = kit::runCommand({tree.path(INSTALL_SBINDIR, "quintara-admin"), "-h"});
  ASSERT_EQ(usage.status, 0) << usage.err;
  std::set<std::string> commands = commands_named(usage.out);
  ASSERT_TRUE(commands.count("delete-user") && commands.count("backup")) << usage.out;
  std::string text = kit::readFile(tree.path(INSTALL_MANDIR "/man8", "quintara-admin.8"));
  for (const std::string &command : commands) {
    // A command as the page lists it: at the start of its own entry.
    std::string escaped = std::regex_replace(command, std::regex("-"), "\\\\-");
    EXPECT_TRUE(std::regex_search(text, std::regex("\\n\\.B[IR]? " + escaped + "( |\\n)")))
        << command << " is not in quintara-admin.8";
  }
}

}  // namespace
}  // namespace packaging
