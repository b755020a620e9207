// The connection limiter by itself, on a clock the test sets: shares per
// address, and room made for a newcomer by giving up the connection that has
// waited longest for a request, of the newcomer's own loop when that one has
// waited past the grace.
#include "http/connection_limiter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quintara {
namespace {

using Id = ConnectionLimiter::Id;

// A limiter whose clock stands still until the test moves it.
struct Limiter {
  explicit Limiter(ConnectionLimits limits) : limiter(limits, [this] { return now; }) {}
  void wait_past_grace() { now += kEvictionGraceMs + 1; }
  int64_t now = 1000;
  ConnectionLimiter limiter;
};

TEST(ConnectionLimiter, AnAddressGetsItsShareAndOthersTheRest) {
  Limiter clocked({4, 2});
  ConnectionLimiter &limiter = clocked.limiter;
  EXPECT_TRUE(limiter.admit("192.0.2.1", 0).admitted);
  EXPECT_TRUE(limiter.admit("192.0.2.1", 0).admitted);
  ConnectionLimiter::Admission third = limiter.admit("192.0.2.1", 0);
  EXPECT_FALSE(third.admitted);
  EXPECT_FALSE(third.evicts);
  EXPECT_TRUE(limiter.admit("192.0.2.2", 1).admitted);
  EXPECT_EQ(limiter.open(), 3);
}

TEST(ConnectionLimiter, WhenFullTheLongestWaitingOfTheSameLoopMakesRoom) {
  Limiter clocked({3, 10});
  ConnectionLimiter &limiter = clocked.limiter;
  Id first = limiter.admit("192.0.2.1", 0).id;
  Id second = limiter.admit("192.0.2.2", 0).id;
  Id third = limiter.admit("192.0.2.3", 0).id;
  // The first is busy with a request, and the second has waited longest.
  limiter.request_arrived(first);
  clocked.wait_past_grace();
  ConnectionLimiter::Admission newcomer = limiter.admit("192.0.2.9", 0);
  ASSERT_TRUE(newcomer.admitted);
  ASSERT_TRUE(newcomer.evicts);
  EXPECT_EQ(newcomer.evicted, second);
  EXPECT_EQ(newcomer.evicted_owner, 0);
  EXPECT_EQ(limiter.open(), 3);
  EXPECT_EQ(limiter.closing(), 1);
  // Its slot and its address's count are gone at once; its close only ends
  // the closing.
  limiter.release(second);
  EXPECT_EQ(limiter.open(), 3);
  EXPECT_EQ(limiter.closing(), 0);
  // The busy one waits again after its reply: it waits from then on, after
  // the third.
  limiter.request_awaited(first);
  clocked.wait_past_grace();
  EXPECT_EQ(limiter.admit("192.0.2.10", 0).evicted, third);
}

TEST(ConnectionLimiter, ALoopWithoutWaitingConnectionsTakesTheLongestWaitingOfAll) {
  Limiter clocked({3, 10});
  ConnectionLimiter &limiter = clocked.limiter;
  Id on_one = limiter.admit("192.0.2.1", 1).id;
  Id on_two = limiter.admit("192.0.2.2", 2).id;
  Id busy = limiter.admit("192.0.2.3", 0).id;
  limiter.request_arrived(busy);
  clocked.wait_past_grace();
  ConnectionLimiter::Admission newcomer = limiter.admit("192.0.2.9", 0);
  ASSERT_TRUE(newcomer.evicts);
  EXPECT_EQ(newcomer.evicted, on_one);
  EXPECT_EQ(newcomer.evicted_owner, 1);
  EXPECT_NE(newcomer.evicted, on_two);
}

TEST(ConnectionLimiter, NobodyIsGivenUpWhenAllAreBusyOrEvictionHasStopped) {
  Limiter clocked({2, 10});
  ConnectionLimiter &limiter = clocked.limiter;
  Id a = limiter.admit("192.0.2.1", 0).id;
  Id b = limiter.admit("192.0.2.2", 0).id;
  limiter.request_arrived(a);
  limiter.request_arrived(b);
  EXPECT_FALSE(limiter.admit("192.0.2.9", 0).admitted);
  limiter.request_awaited(b);
  clocked.wait_past_grace();
  limiter.stop_evicting();
  EXPECT_FALSE(limiter.admit("192.0.2.9", 0).admitted);
  limiter.release(a);
  EXPECT_TRUE(limiter.admit("192.0.2.9", 0).admitted);
}

TEST(ConnectionLimiter, ClosingsOfOtherLoopsAreBounded) {
  // Connections of another loop hold their descriptors until that loop
  // closes them: no more than kMaxConnectionsClosing are given up at a time.
  const int slots = kMaxConnectionsClosing + 8;
  Limiter clocked({slots, slots});
  ConnectionLimiter &limiter = clocked.limiter;
  std::vector<Id> others;
  for (int i = 0; i < slots; ++i) others.push_back(limiter.admit("192.0.2.1", 1).id);
  clocked.wait_past_grace();
  int admitted = 0;
  for (int i = 0; i < slots; ++i) {
    ConnectionLimiter::Admission newcomer = limiter.admit("192.0.2.2", 0);
    if (!newcomer.admitted) continue;
    ++admitted;
    EXPECT_EQ(newcomer.evicted_owner, 1);
    limiter.request_arrived(newcomer.id);  // so that its own loop has none waiting
  }
  EXPECT_EQ(admitted, kMaxConnectionsClosing);
  EXPECT_EQ(limiter.closing(), kMaxConnectionsClosing);
  limiter.release(others.front());
  EXPECT_TRUE(limiter.admit("192.0.2.2", 0).admitted);
}

TEST(ConnectionLimiter, WhileOtherLoopsCloseTheirMostAFreshOneOfItsOwnLoopMakesRoom) {
  // Reconnecting clients keep every connection young: a newcomer is still
  // admitted, in place of its own loop's longest waiting.
  const int slots = kMaxConnectionsClosing + 8;
  Limiter clocked({slots, 1000});
  ConnectionLimiter &limiter = clocked.limiter;
  for (int i = 0; i < slots - 2; ++i) limiter.admit("192.0.2.1", 1);
  clocked.wait_past_grace();
  for (int i = 0; i < kMaxConnectionsClosing; ++i) limiter.admit("192.0.2.1", 1);
  ASSERT_EQ(limiter.closing(), kMaxConnectionsClosing - 2);
  Id own_older = limiter.admit("192.0.2.2", 0).id;
  limiter.admit("192.0.2.2", 0);
  ASSERT_EQ(limiter.closing(), kMaxConnectionsClosing);
  ConnectionLimiter::Admission newcomer = limiter.admit("192.0.2.3", 0);
  ASSERT_TRUE(newcomer.admitted);
  EXPECT_EQ(newcomer.evicted, own_older);
  EXPECT_EQ(newcomer.evicted_owner, 0);
  // Its own loop closes that one at once, not bounded by the others'.
  limiter.release(own_older);
  EXPECT_EQ(limiter.closing(), kMaxConnectionsClosing);
}

TEST(ConnectionLimiter, AnEvictedAddressCountsNoLonger) {
  Limiter clocked({2, 1});
  ConnectionLimiter &limiter = clocked.limiter;
  Id held = limiter.admit("192.0.2.1", 0).id;
  limiter.admit("192.0.2.2", 0);
  clocked.wait_past_grace();
  ConnectionLimiter::Admission newcomer = limiter.admit("192.0.2.3", 0);
  ASSERT_EQ(newcomer.evicted, held);
  // 192.0.2.1 may open one again although its old one has not closed yet.
  EXPECT_FALSE(limiter.admit("192.0.2.3", 0).admitted);  // that address has its one
  EXPECT_TRUE(limiter.admit("192.0.2.1", 0).admitted);
}

TEST(ConnectionLimiter, ALoopsFreshConnectionsGoAfterOlderOnesOfOtherLoops) {
  Limiter clocked({2, 10});
  ConnectionLimiter &limiter = clocked.limiter;
  Id older = limiter.admit("192.0.2.1", 1).id;
  clocked.wait_past_grace();
  Id fresh = limiter.admit("192.0.2.2", 0).id;
  // Loop 0's own is too fresh: it may not have been read yet.
  ConnectionLimiter::Admission newcomer = limiter.admit("192.0.2.3", 0);
  EXPECT_EQ(newcomer.evicted, older);
  EXPECT_EQ(newcomer.evicted_owner, 1);
  // Past the grace, loop 0 gives up its own longest waiting.
  clocked.wait_past_grace();
  EXPECT_EQ(limiter.admit("192.0.2.4", 0).evicted, fresh);
}

}  // namespace
}  // namespace quintara
