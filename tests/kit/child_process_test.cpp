// Child processes: exit statuses, environment, input and output, and the
// namespaces they can run in.
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "support/child_process.h"
#include "support/file_text.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace {

TEST(ChildProcess, ExitStatusesAndOutput)
{
    const struct {
        std::vector<std::string> argv;
        int status;
        const char *out;
        const char *err;
    } cases[] = {
        {{"sh", "-c", "echo out; echo err >&2; exit 3"}, 3, "out\n", "err\n"},
        {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM, "", ""},
        {{"no-such-program-here"}, 127, "", ""},
    };
    for (const auto &c : cases) {
        kit::CommandResult result = kit::runCommand(c.argv);
        EXPECT_EQ(result.status, c.status) << c.argv[0];
        EXPECT_EQ(result.out, c.out) << c.argv[0];
        EXPECT_EQ(result.err, c.err) << c.argv[0];
    }
    // The second argument is a deadline in milliseconds; sleep 5 outlasts 100 ms, so -1 is
    // expected rather than any exit code.
    EXPECT_EQ(kit::runCommand({"sleep", "5"}, 100).status, -1);  // given up and killed
}

// Three variables are set in this process for the test. The child starts from this process's
// environment, env entries override it and unsetEnv entries remove from it, which gives "kept
// unset new".
TEST(ChildProcess, EnvironmentIsThisOnesWithChanges)
{
    kit::ScopedEnv kept("KIT_TEST_KEPT", "kept");
    kit::ScopedEnv dropped("KIT_TEST_DROPPED", "dropped");
    kit::ScopedEnv changed("KIT_TEST_CHANGED", "old");
    kit::ChildOptions options;
    // ${KIT_TEST_DROPPED-unset} prints the word unset only when the variable is absent, so a
    // variable left set to an empty value would print nothing and fail the check.
    options.argv = {"sh", "-c", "echo \"$KIT_TEST_KEPT ${KIT_TEST_DROPPED-unset} $KIT_TEST_CHANGED\""};
    options.env = {"KIT_TEST_CHANGED=new"};
    options.unsetEnv = {"KIT_TEST_DROPPED"};
    EXPECT_EQ(kit::runCommand(options).out, "kept unset new\n");
}

TEST(ChildProcess, InputAsWrittenOutputToFilesOrMerged)
{
    kit::ChildOptions options;
    options.argv = {"sh", "-c", "while read line; do echo \"got $line\"; done; echo done >&2"};
    options.pipeStdin = true;
    kit::ChildProcess child(options);
    child.writeStdin("one\n");
    // The test waits for the first reply before sending the second line, which shows the child
    // gets its input as it is written and not only after closeStdin.
    EXPECT_TRUE(child.waitForStdout("got one\n", 5000));
    child.writeStdin("two\n");
    // Closing stdin ends the read loop with end of file. Without it the loop would keep waiting
    // and waitExit would run into its 5000 ms limit.
    child.closeStdin();
    EXPECT_EQ(child.waitExit(5000), 0);
    EXPECT_EQ(child.out(), "got one\ngot two\n");
    EXPECT_EQ(child.err(), "done\n");

    kit::ScratchDir dir;
    kit::ChildOptions toFile;
    toFile.argv = {"sh", "-c", "echo out; echo err >&2"};
    // Because the file already holds text, the final check can tell an appended log from one that
    // was replaced.
    toFile.stdoutFile = dir.write("log", "before\n");  // appended to
    toFile.stderrToStdout = true;
    kit::CommandResult result = kit::runCommand(toFile);
    EXPECT_EQ(result.status, 0);
    // Standard output goes to the file and standard error is merged into it, so nothing is left
    // for out or err. The file gets "out" then "err" in the order they were written.
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(dir.read("log"), "before\nout\nerr\n");
}

TEST(ChildProcess, DescriptorLimitIsTheChildsAlone)
{
    kit::ChildOptions limited;
    limited.argv = {"sh", "-c", "ulimit -Sn; ulimit -Hn"};
    // maxOpenFiles sets both the soft and the hard descriptor limit in the child, as ulimit -Sn
    // and -Hn report them.
    limited.maxOpenFiles = 256;
    EXPECT_EQ(kit::runCommand(limited).out, "256\n256\n");
    // Without one the child has this process's limit, which stays as it was.
    kit::CommandResult inherited = kit::runCommand({"sh", "-c", "ulimit -Sn"});
    // Only inequality is checked, because the inherited limit depends on the machine; the check
    // holds as long as this process's own soft limit is not 256.
    EXPECT_NE(inherited.out, "256\n");
    EXPECT_EQ(inherited.status, 0);
}

TEST(ChildProcess, ProgramsAreFoundInPath)
{
    // The path must start with a slash (rfind('/', 0) == 0) and be executable; an unknown program
    // gives an empty string.
    std::string sh = kit::programPath("sh");
    EXPECT_EQ(sh.rfind('/', 0), 0u) << sh;
    EXPECT_EQ(access(sh.c_str(), X_OK), 0) << sh;
    EXPECT_TRUE(kit::installed("sh"));
    EXPECT_EQ(kit::programPath("kit-no-such-program"), "");
    EXPECT_FALSE(kit::installed("kit-no-such-program"));
}

class ChildNamespaces : public ::testing::Test {
protected:
    // Both tests use one box: its own PID and network namespaces, a fixed MAC and IPv4 address for
    // eth0, and files where /etc/kit-test.conf gets content and /etc/hostname, given nullopt, is
    // hidden.
    void SetUp() override
    {
        box.pid = true;
        box.network = true;
        box.eth0Mac = "02:00:5e:00:aa:01";
        box.eth0Ipv4 = "10.99.0.1/24";
        box.files = {{"/etc/kit-test.conf", std::string("A=1\n")}, {"/etc/hostname", std::nullopt}};
        // A non-empty reason means the box cannot be made on this machine, and GTEST_SKIP then
        // reports the test as skipped, not failed.
        std::string why = kit::namespaceProblem(box);
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    kit::Namespaces box;
};

TEST_F(ChildNamespaces, FirstProcessWithItsOwnFilesAndNetwork)
{
    kit::ChildOptions options;
    options.argv = {"sh", "-c",
                    "echo pid=$$; cat /etc/kit-test.conf; test -e /etc/hostname || echo hidden; "
                    "ip -o link show eth0 | grep -o 'link/ether [0-9a-f:]*'; ip -o -4 addr show eth0 | grep -c 10.99"};
    options.namespaces = box;
    kit::CommandResult result = kit::runCommand(options);
    EXPECT_EQ(result.status, 0) << result.err;
    // pid=1 shows the shell is the first process of its PID namespace; the final 1 is grep -c
    // counting one eth0 address line that contains 10.99.
    EXPECT_EQ(result.out, "pid=1\nA=1\nhidden\nlink/ether 02:00:5e:00:aa:01\n1\n");
    EXPECT_EQ(kit::readFile("/etc/kit-test.conf"), "");  // the machine's own /etc stays as it was
}

TEST_F(ChildNamespaces, AnotherProcessJoinsThemOnceTheyAreSetUp)
{
    kit::ChildOptions first;
    first.program = "sleep";
    // program names the executable while argv[0] is what /proc/1/cmdline will show, so the joining
    // shell can tell this sleep is its PID 1.
    first.argv = {"kit-first", "60"};  // started under another name
    first.namespaces = box;
    kit::ChildProcess inside(first);
    kit::ChildOptions joining;
    // tr turns the NUL separators of /proc/1/cmdline into spaces, which is where the trailing
    // space after 60 comes from.
    joining.argv = {"sh", "-c", "cat /etc/kit-test.conf; tr '\\0' ' ' </proc/1/cmdline"};
    // join takes the first child's PID as innerPid gives it, and it must be positive. The joining
    // shell then sees the same overlay file and the same PID 1.
    joining.namespaces.join = inside.innerPid();
    ASSERT_GT(joining.namespaces.join, 0);
    kit::CommandResult result = kit::runCommand(joining);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "A=1\nkit-first 60 ");
    // The 60-second sleep would outlast the test, so it is killed here; a SIGKILL death is
    // expected to read as 128 + SIGKILL.
    EXPECT_EQ(inside.stop(SIGKILL), 128 + SIGKILL);
}

}  // namespace
