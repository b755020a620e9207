// The limits' token buckets with a clock the test sets: a burst of the
// limit, then one more each period/count seconds, and the wait they tell.
#include "store/rate_limiter.h"

#include <gtest/gtest.h>

#include <string>

namespace quintara {
namespace {

TEST(RateLimiter, ABurstOfTheLimitThenOneEachShareOfThePeriod) {
  RateLimiter limiter({10, 60}, 100);  // 10 a minute: one back every 6 s
  const int64_t start = 1700000000;
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(limiter.wait_seconds("203.0.113.7", start), 0) << i;
    limiter.spend("203.0.113.7", start);
  }
  struct Case {
    int64_t after;  // seconds after the burst
    int64_t wait;
  } cases[] = {{0, 6}, {1, 5}, {5, 1}, {6, 0}, {60, 0}};
  for (const Case &c : cases) EXPECT_EQ(limiter.wait_seconds("203.0.113.7", start + c.after), c.wait) << c.after;
  EXPECT_EQ(limiter.wait_seconds("203.0.113.8", start), 0);           // another key has its own
  EXPECT_EQ(limiter.wait_seconds("203.0.113.7", start + 60, 10), 0);  // a whole period gives all back
  EXPECT_EQ(limiter.wait_seconds("203.0.113.7", start + 30, 10), 30);

  limiter.spend("203.0.113.7", start + 6);
  EXPECT_EQ(limiter.wait_seconds("203.0.113.7", start + 6), 6);
}

TEST(RateLimiter, KeepsAtMostItsKeysForgettingTheLeastRecentSpender) {
  RateLimiter limiter({1, 3600}, 2);
  limiter.spend("a", 0);
  limiter.spend("b", 1);
  limiter.spend("a", 2);  // a is now the latest
  limiter.spend("c", 3);  // b goes
  EXPECT_EQ(limiter.keys(), 2u);
  EXPECT_GT(limiter.wait_seconds("a", 4), 0);
  EXPECT_EQ(limiter.wait_seconds("b", 4), 0);
  EXPECT_GT(limiter.wait_seconds("c", 4), 0);
}

}  // namespace
}  // namespace quintara
