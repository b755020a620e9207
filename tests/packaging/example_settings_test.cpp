// The installed example settings file: its remarks set nothing (the format has
// no comments, only lines without '=' are inert), every keyword has one line,
// and the daemon reads it as an incomplete account and nothing else.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "installed_tree.h"
#include "support/file_text.h"

namespace packaging {
namespace {

const std::vector<std::string> kKeywords = {"MORVO_ON", "GROUPID",  "INTERVAL",   "DEBUGMODE",
                                            "USERNAME", "PASSNAME", "SERVERNAME", "DESCRIPTION"};

std::string example_path() { return destdir_tree().path(INSTALL_DOCDIR, "morvo.conf.example"); }

TEST(ExampleSettings, EveryKeywordHasExactlyOneLineAndRemarksHoldNoEqualsSign) {
  std::istringstream lines(kit::readFile(example_path()));
  std::map<std::string, int> seen;
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    bool known = false;
    for (const std::string &keyword : kKeywords) known = known || key == keyword;
    EXPECT_TRUE(known) << "this line would be read as a setting: " << line;
    ++seen[key];
    values[key] = line.substr(eq + 1);
  }
  for (const std::string &keyword : kKeywords) EXPECT_EQ(seen[keyword], 1) << keyword;
  EXPECT_EQ(values["SERVERNAME"], DAEMON_SERVER_URL);
  EXPECT_EQ(values["INTERVAL"], "10");
  EXPECT_EQ(values["MORVO_ON"].substr(0, 1), "1");
}

TEST(ExampleSettings, DaemonReadsItAsAnAccountStillToFillIn) {
  std::string why = kit::namespaceProblem(box_namespaces());
  if (!why.empty()) GTEST_SKIP() << why;
  kit::CommandResult result =
      run_command("'" + destdir_tree().path(INSTALL_SBINDIR, "morvo") + "' -C '" + example_path() +
                      "'\n"
                      "echo \"@@exit=$?\"\n",
                  box_namespaces());
  const std::string &out = result.out;
  EXPECT_EQ(markers(out)["exit"], "255") << out;
  // The account lines are empty and change nothing; all else is complete.
  EXPECT_NE(out.find("[morvo] ERROR Username not found\n"
                     "[morvo] ERROR Password not found\n"
                     "[morvo] ERROR GroupID not found\n"
                     "\nUsage: morvo"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("ERROR Interval"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR Uptime Server"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR open"), std::string::npos) << out;
  EXPECT_EQ(out.find("stopped from"), std::string::npos) << out;
}

}  // namespace
}  // namespace packaging
