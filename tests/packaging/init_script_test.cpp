// The installed SysV init script: valid shell, starts the daemon in the
// background with its output in a log file or the system log, keeps the
// daemon's own PID, and stops it by that PID.
#include <gtest/gtest.h>

#include "installed_tree.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"

namespace packaging {
namespace {

std::string init_script(const InstalledTree &tree) { return tree.path(INSTALL_SYSCONFDIR "/init.d", "morvo"); }

TEST(InitScript, IsValidShell) {
  kit::CommandResult result = run_command("sh -n '" + init_script(destdir_tree()) + "'");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out, "");
}

// Runs the init script of the --prefix installation in a namespace of its
// own. Its defaults file takes the per-test paths from the environment, so
// tests running at the same time share the file but nothing else.
class InitScriptRun : public testing::Test {
 protected:
  void SetUp() override {
    if (!PREFIX_RUN) GTEST_SKIP() << "no installation with --prefix was made";
    std::string why = kit::namespaceProblem(box_namespaces());
    if (!why.empty()) GTEST_SKIP() << why;
    tree_ = prefix_tree();
    std::string defaults_dir = tree_.path(INSTALL_SYSCONFDIR, "default");
    run_command("mkdir -p '" + defaults_dir + "'");
    kit::writeFile(defaults_dir + "/morvo", "CONFIG=$TEST_CONFIG\nLOGFILE=$TEST_LOGFILE\nPIDFILE=$TEST_PIDFILE\n");
  }

  // The script runs with the settings text given; `log_to_file` chooses a log
  // file over the system log.
  kit::CommandResult run(const std::string &settings, bool log_to_file, const std::string &commands) {
    kit::writeFile(work_dir_.file("settings"), settings);
    std::string environment = "export TEST_CONFIG='" + work_dir_.file("settings") + "' TEST_PIDFILE='" +
                              work_dir_.file("pid") + "' TEST_LOGFILE='" + (log_to_file ? work_dir_.file("log") : "") +
                              "'\n" + "init='" + init_script(tree_) + "'\n";
    return run_command(environment + commands, box_namespaces());
  }

  InstalledTree tree_;
  kit::ScratchDir work_dir_;
};

const char kSettings[] = "USERNAME=bob\nPASSNAME=pw\nGROUPID=3\nSERVERNAME=http://127.0.0.1:9\n";

const char kStartStop[] =
    "\"$init\" start; echo \"@@start=$?\"\n"
    "pid=$(cat \"$TEST_PIDFILE\")\n"
    "echo \"@@argv0=$(tr '\\000' '\\n' <\"/proc/$pid/cmdline\" | sed -n 1p)\"\n"
    "\"$init\" start; echo \"@@start_again=$?\"\n"
    "\"$init\" status; echo \"@@status=$?\"\n"
    "\"$init\" stop; echo \"@@stop=$?\"\n"
    "echo \"@@left=$(tr -d '\\000' <\"/proc/$pid/cmdline\" 2>/dev/null)\"\n"
    "[ -e \"$TEST_PIDFILE\" ] && echo @@pidfile=kept || echo @@pidfile=removed\n"
    "\"$init\" status; echo \"@@status_after=$?\"\n";

TEST_F(InitScriptRun, StartsInTheBackgroundAndStopsByPid) {
  for (bool log_to_file : {true, false}) {
    SCOPED_TRACE(log_to_file ? "log file" : "system log");
    kit::CommandResult result = run(kSettings, log_to_file, kStartStop);
    std::map<std::string, std::string> found = markers(result.out);
    EXPECT_EQ(found["start"], "0") << result.out;
    // The PID kept is the daemon's own, not that of a shell or of logger.
    EXPECT_EQ(found["argv0"], tree_.installed_path(INSTALL_SBINDIR, "morvo")) << result.out;
    EXPECT_EQ(found["start_again"], "0");
    EXPECT_NE(result.out.find("already running"), std::string::npos) << result.out;
    EXPECT_EQ(found["status"], "0");
    EXPECT_EQ(found["stop"], "0");
    EXPECT_EQ(found["left"], "") << "the daemon still runs";
    EXPECT_EQ(found["pidfile"], "removed");
    EXPECT_EQ(found["status_after"], "3");
    if (log_to_file) {
      std::string log = kit::readFile(work_dir_.file("log"));
      EXPECT_EQ(log.rfind("[morvo] " DAEMON_VERSION " started...\n"
                          "[morvo] MAC=001A2B3C4D5E by Interface=eth0\n",
                          0),
                0u)
          << log;
      EXPECT_NE(log.find("[morvo] Username='bob'\n"), std::string::npos) << log;
    }
  }
}

TEST_F(InitScriptRun, SaysSoWhenTheDaemonEndsAtStartUp) {
  kit::CommandResult result = run(std::string("MORVO_ON=0\n") + kSettings, true,
                                  "\"$init\" start; echo \"@@start=$?\"\n"
                                  "[ -e \"$TEST_PIDFILE\" ] && echo @@pidfile=kept || echo @@pidfile=removed\n");
  std::map<std::string, std::string> found = markers(result.out);
  EXPECT_EQ(found["start"], "1") << result.out;
  EXPECT_NE(result.out.find("ended at start-up"), std::string::npos) << result.out;
  EXPECT_EQ(found["pidfile"], "removed");
  EXPECT_NE(kit::readFile(work_dir_.file("log")).find("[morvo] stopped from " + work_dir_.file("settings") + "\n"),
            std::string::npos);
}

TEST_F(InitScriptRun, RefusesToStartWithoutSettingsFile) {
  kit::CommandResult result = run(kSettings, true, "rm \"$TEST_CONFIG\"\n\"$init\" start; echo \"@@start=$?\"\n");
  EXPECT_EQ(markers(result.out)["start"], "6") << result.out;
  EXPECT_NE(result.out.find("no settings file"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace packaging
