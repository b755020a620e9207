// Slow clients: idle or trickling as asked, and opened within their deadline
// even when the server stops taking connections.
#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

#include "support/loopback_ports.h"
#include "support/now_ms.h"
#include "support/slow_clients.h"
#include "support/wait_until.h"

namespace {

TEST(SlowClients, TrickleOnlyWhenAsked)
{
    // The kernel completes connects into a listening socket's queue, so
    // nobody needs to accept them here.
    int port = 0;
    int listener = kit::bindLoopback(64, &port);
    for (bool trickle : {true, false}) {
        kit::SlowClientOptions options;
        options.port = port;
        options.connections = 8;
        options.trickle = trickle;
        options.trickleIntervalMs = 10;
        options.reopen = false;
        kit::SlowClients clients(options);
        EXPECT_EQ(clients.open(), 8);
        EXPECT_EQ(kit::waitUntil([&] { return clients.bytesSent() > 0; }, 300), trickle);
    }
    close(listener);
}

TEST(SlowClients, OpeningEndsAtItsDeadlineWhenTheServerTakesNoMore)
{
    kit::HangingPort hanging;
    kit::SlowClientOptions options;
    options.port = hanging.port();
    options.connections = 4;
    options.openTimeoutMs = 300;
    long long started = kit::nowMs();
    EXPECT_THROW(kit::SlowClients{options}, std::runtime_error);
    options.requireAll = false;
    kit::SlowClients some(options);
    EXPECT_EQ(some.open(), 0);
    EXPECT_LT(kit::nowMs() - started, 3000);  // two deadlines, not the kernel's minutes of retries
}

}  // namespace
