// Waiting for a condition: asked at once, again until it holds, and once
// more when the time is up.
#include <gtest/gtest.h>

#include "support/now_ms.h"
#include "support/wait_until.h"

namespace {

TEST(WaitUntil, AsksUntilTheConditionHolds)
{
    const struct {
        int holdsAtAsk;
        int timeoutMs;
    } cases[] = {{1, 0}, {3, 5000}};
    for (const auto &c : cases) {
        int asks = 0;
        EXPECT_TRUE(kit::waitUntil([&] { return ++asks == c.holdsAtAsk; }, c.timeoutMs, 1)) << c.holdsAtAsk;
        EXPECT_EQ(asks, c.holdsAtAsk);
    }
}

TEST(WaitUntil, GivesUpAfterAskingOnceMoreAtTheDeadline)
{
    int asks = 0;
    long long began = kit::nowMs(), lastAsk = 0;
    EXPECT_FALSE(kit::waitUntil(
        [&] {
            ++asks;
            lastAsk = kit::nowMs();
            return false;
        },
        100, 30));
    EXPECT_GE(asks, 2);
    EXPECT_GE(lastAsk - began, 100);
}

}  // namespace
