// The manual pages render without warnings and document what the daemon has:
// every option, every exit value, every settings keyword.
#include <gtest/gtest.h>

#include "installed_tree.h"
#include "support/file_text.h"

namespace packaging {
namespace {

struct Page {
  const char *section_dir;
  const char *name;
};

// Both pages are read from the DESTDIR tree.
const Page kPages[] = {{INSTALL_MANDIR "/man8", "morvo.8"}, {INSTALL_MANDIR "/man5", "morvo.conf.5"}};

std::string page_path(const char *section_dir, const char *name) { return destdir_tree().path(section_dir, name); }

TEST(ManPages, RenderWithoutWarnings) {
  for (const Page &page : kPages) {
    EXPECT_EQ(man_page_complaints(page_path(page.section_dir, page.name)), "") << page.name;
  }
}

TEST(ManPages, ProgramPageDocumentsEveryOptionAndExitValue) {
  std::string page = kit::readFile(page_path(INSTALL_MANDIR "/man8", "morvo.8"));
  ASSERT_FALSE(page.empty());
  // Manual source writes a hyphen as "\-", so each option letter is looked for as "\-" followed by
  // the letter.
  for (char option : std::string("iupgsdDCnh")) {
    EXPECT_NE(page.find(std::string("\\-") + option), std::string::npos) << "-" << option;
  }
  for (const char *section : {".SH OPTIONS", ".SH EXIT STATUS", ".SH LOG LINES", ".SH FILES"}) {
    EXPECT_NE(page.find(section), std::string::npos) << section;
  }
  // Exit values are listed as bold lines; 255 is the status the daemon gives for an incomplete
  // settings file.
  EXPECT_NE(page.find(".B 0\n"), std::string::npos);
  EXPECT_NE(page.find(".B 255\n"), std::string::npos);
  // The page must quote the start-up log line and server address the daemon was built with.
  EXPECT_NE(page.find(DAEMON_VERSION " started..."), std::string::npos);
  EXPECT_NE(page.find(DAEMON_SERVER_URL), std::string::npos);
}

TEST(ManPages, SettingsPageDocumentsEveryKeyword) {
  std::string page = kit::readFile(page_path(INSTALL_MANDIR "/man5", "morvo.conf.5"));
  ASSERT_FALSE(page.empty());
  for (const char *keyword :
       {"MORVO_ON", "GROUPID", "INTERVAL", "DEBUGMODE", "USERNAME", "PASSNAME", "SERVERNAME", "DESCRIPTION"}) {
    // Each keyword must head its own ".B KEYWORD" line; the list matches the keywords the example
    // settings test checks.
    EXPECT_NE(page.find(std::string(".B ") + keyword + "\n"), std::string::npos) << keyword;
  }
}

}  // namespace
}  // namespace packaging
