// The manual pages of the server and the fleet render without warnings and
// name every option the programs' own usage texts print, so that an option
// added to a program without its manual fails here.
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
};

const ProgramPage kPages[] = {
    {INSTALL_SBINDIR, "quintara-server", INSTALL_MANDIR "/man8", "quintara-server.8"},
    {INSTALL_BINDIR, "quintara-fleet", INSTALL_MANDIR "/man1", "quintara-fleet.1"},
};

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
    // The usage text of either program names its server option.
    ASSERT_TRUE(options.count("-s") || options.count("--listen")) << usage.out;
    std::string text = kit::readFile(tree.path(page.page_dir, page.page));
    ASSERT_FALSE(text.empty());
    for (const std::string &option : options) {
      EXPECT_TRUE(std::regex_search(text, in_page(option))) << option << " is not in " << page.page;
    }
  }
}

}  // namespace
}  // namespace packaging
