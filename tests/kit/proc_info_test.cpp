// What /proc tells about a process: its processor time and its open
// descriptors, as the benchmarks read them from a server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "support/child_process.h"
#include "support/proc_info.h"
#include "support/wait_until.h"

namespace {

TEST(ProcInfo, ProcessorTimeGrowsWhileAProcessComputesAndNotWhileItSleeps)
{
    kit::ChildOptions busy;
    busy.argv = {"sh", "-c", "while :; do :; done"};
    kit::ChildOptions idle;
    idle.argv = {"sleep", "60"};
    kit::ChildProcess spinning(busy);
    kit::ChildProcess sleeping(idle);
    // Over the same time the sleeping one stays below what the spinning one passes.
    EXPECT_TRUE(kit::waitUntil([&] { return kit::procCpuSeconds(spinning.pid()) > 0.1; }, 5000));
    EXPECT_LT(kit::procCpuSeconds(sleeping.pid()), 0.1);
    pid_t gone = spinning.pid();
    spinning.kill();
    EXPECT_EQ(kit::procCpuSeconds(gone), 0);
}

TEST(ProcInfo, OpenDescriptorsAreCounted)
{
    int before = kit::openDescriptorCount(getpid());
    EXPECT_GE(before, 3);  // standard input, output and error at least
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(kit::openDescriptorCount(getpid()), before + 1);
    close(fd);
    EXPECT_EQ(kit::openDescriptorCount(getpid()), before);
}

}  // namespace
