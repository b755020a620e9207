// The runner program: loads the test plug-in with dlopen, plays key scripts against
// it, prints the screen and exits with the plug-in's result.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "loopback_http_server.h"

namespace {

struct RunnerResult {
    // Stays -1 when popen fails or when the runner does not exit normally.
    int status = -1;
    std::string output;
};

RunnerResult runner(const std::string &arguments, const std::string &environment = "")
{
    // The environment text comes before the command, so the shell sets those variables for the
    // runner only; 2>&1 merges error messages into the captured output.
    std::string command = environment + " '" RUNNER_PATH "' " + arguments + " '" TEST_PLUGIN_PATH "' 2>&1";
    RunnerResult run;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    // Reads until fread returns 0, at end of output or on a read error.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    int status = pclose(pipe);
    // Only a normal exit yields an exit code; a runner killed by a signal gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The printed screen between the nth "== label ==" and the next "==" line.
std::string screenAfter(const std::string &output, const std::string &label, int nth = 1)
{
    size_t start = std::string::npos;
    for (int i = 0; i < nth; ++i) {
        // Each search starts one byte past the previous hit, so nth = 2 finds the second "== label
        // ==" line rather than the first one again.
        start = output.find("== " + label + " ==\n", start == std::string::npos ? 0 : start + 1);
        if (start == std::string::npos)
            return "";
    }
    start = output.find('\n', start) + 1;
    // A label line followed directly by another "==" line means nothing was on the screen.
    if (output.compare(start, 2, "==") == 0)
        return "";  // nothing on the screen
    size_t end = output.find("\n==", start);
    // The length end - start + 1 keeps the last newline of the screen; with no later "==" line the
    // screen runs to the end of the output.
    return output.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

TEST(Runner, LoadsThePluginPlaysKeysAndExitsWithItsResult)
{
    RunnerResult run = runner("--print --keys 'text:abxc red down down ok ok green'");
    // The plug-in's result, 7, must become the runner's exit status.
    EXPECT_EQ(run.status, 7) << run.output;
    std::string start = screenAfter(run.output, "start");
    EXPECT_TRUE(has(start, "eWindow 70,60 400x30 #ffffff/#404080 \"Runner test window\"")) << start;
    EXPECT_TRUE(has(start, "eStatusBar 75,350 390x30 #ffffff/#101020 \"ready\"")) << start;
    EXPECT_TRUE(has(start, "\"first\"") && has(start, "\"third\"")) << start;
    EXPECT_TRUE(has(screenAfter(run.output, "after red"), "\"red: abc\"")) << run.output;
    // screenAfter picks occurrences in output order, so the two "after ok" screens are told apart
    // by their number.
    std::string box = screenAfter(run.output, "after ok");  // the first ok opened the box
    EXPECT_TRUE(has(box, "eMessageBox") && has(box, "\"You chose second\"")) << box;
    std::string closed = screenAfter(run.output, "after ok", 2);  // the second ok closed it
    EXPECT_FALSE(has(closed, "eMessageBox")) << closed;
    EXPECT_TRUE(has(closed, "\"box closed with 1\"")) << closed;
    EXPECT_EQ(screenAfter(run.output, "after green"), "");  // the window has gone
    EXPECT_TRUE(has(run.output, "== plug-in returned 7 ==")) << run.output;
}

TEST(Runner, CancelClosesTheWindowWithZero)
{
    RunnerResult run = runner("--keys cancel");
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(Runner, WaitRunsTheLoopUntilTheTransferIsDone)
{
    // The server answers 404 only after 300 ms; the wait step must keep the loop running until
    // that reply arrives, or the screen after wait would still say "downloading".
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply reply;
    reply.status = 404;
    reply.reason = "Not Here";
    reply.delayMs = 300;
    server.route("/getXML.php", reply);
    RunnerResult run = runner("--print --keys 'blue wait cancel'",
                              "RUNNER_TEST_URL='" + server.baseUrl() + "/getXML.php?group=1&limit=10'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(screenAfter(run.output, "after blue"), "\"downloading\"")) << run.output;
    EXPECT_TRUE(has(screenAfter(run.output, "after wait"), "\"got 0 404 Not Here\"")) << run.output;
    // Exactly one request is made, with the path and query taken from RUNNER_TEST_URL.
    EXPECT_EQ(server.requests(), std::vector<std::string>{"/getXML.php?group=1&limit=10"});
}

TEST(Runner, ClosingWhileATransferRunsEndsCleanly)
{
    // The host takes the unfinished transfer down at exit (the sanitizer build
    // would report it as lost otherwise).
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply slow;
    // The 5000 ms delay keeps the transfer unfinished when cancel closes the window.
    slow.delayMs = 5000;
    server.route("/slow", slow);
    RunnerResult run = runner("--keys 'blue cancel'", "RUNNER_TEST_URL='" + server.baseUrl() + "/slow'");
    EXPECT_EQ(run.status, 0) << run.output;
    // Sanitizer reports go to stderr, which is merged into the output, so their absence is checked
    // by text.
    EXPECT_FALSE(has(run.output, "Sanitizer")) << run.output;
}

TEST(Runner, MisuseAndEndsOfScript)
{
    const struct {
        const char *arguments;
        int status;
        const char *message;
    } cases[] = {
        {"--keys 'ok purple'", 2, "unknown step \"purple\""},
        {"--keys 'down down'", 125, "the steps ran out while the plug-in still runs"},
        {"--script /nonexistent/steps", 2, "cannot read /nonexistent/steps"},
    };
    // Each case checks both the exit status (2 for a bad step or an unreadable script, 125 when
    // the steps run out first) and the printed message.
    for (const auto &c : cases) {
        RunnerResult run = runner(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_TRUE(has(run.output, c.message)) << c.arguments << "\n" << run.output;
    }
}

TEST(Runner, TextsComeFromTheBoundCatalogue)
{
    // The environment picks the language xx, so the status text must come from the runnertest
    // catalogue under CATALOGUE_DIR instead of the built-in "ready".
    RunnerResult run = runner("--print --locale-dir '" CATALOGUE_DIR "' --text-domain runnertest --keys cancel",
                              "LANG=C.UTF-8 LC_ALL= LANGUAGE=xx");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(screenAfter(run.output, "start"), "\"bereit\"")) << run.output;
}

}  // namespace
