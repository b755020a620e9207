// Process lookup by name: by command name and by the name the program was started as.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/eprocessutils.h"
#include "support/wait_until.h"

namespace {

// Copies the array from getPID up to its -1 end marker into a vector and releases the array with
// std::free.
std::vector<pid_t> lookup(const std::string &name)
{
    pid_t *found = eProcessUtils::getPID(name.c_str());
    std::vector<pid_t> ids;
    for (pid_t *p = found; *p != -1; ++p)
        ids.push_back(*p);
    std::free(found);
    return ids;
}

void stop(pid_t child)
{
    // SIGKILL ends the child at once; waitpid then reaps it so it can no longer be found as a
    // process.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(ProcessLookup, FindsAProcessByItsCommandName)
{
    // The pid part keeps parallel runs from finding each other's probes, and the name stays within
    // the 15 bytes that PR_SET_NAME keeps.
    std::string name = "qhprobe" + std::to_string(getpid() % 100000);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_NAME, name.c_str());
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(lookup(name), std::vector<pid_t>{child});
    EXPECT_TRUE(lookup(name.substr(0, name.size() - 1)).empty());  // whole names only
    stop(child);
    // Once the child is killed and reaped, its name must no longer be found.
    EXPECT_TRUE(lookup(name).empty());
}

TEST(ProcessLookup, FindsAProcessByTheNameItWasStartedAs)
{
    std::string name = "qhstarted-as-" + std::to_string(getpid());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string argv0 = "/nowhere/" + name;
        // sleep is run with argv[0] set to a path whose last part is the name; the lookup must
        // match that last part.
        execl("/bin/sleep", argv0.c_str(), "30", static_cast<char *>(nullptr));
        _exit(127);
    }
    std::vector<pid_t> found;
    // The child may not have reached exec yet, so the lookup is repeated until it finds something
    // or the wait gives up.
    kit::waitUntil(
        [&] {
            found = lookup(name);
            return !found.empty();
        },
        2000, 10);
    EXPECT_EQ(found, std::vector<pid_t>{child});
    stop(child);
}

TEST(ProcessLookup, NoSuchProcessGivesMinusOneFirst)
{
    pid_t *found = eProcessUtils::getPID("no-process-has-this-name");
    // Even when nothing matches, getPID returns an allocated array that holds only the -1 end
    // marker.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found[0], -1);
    std::free(found);
}

}  // namespace
