// Token buckets by key, in least-recently-used order.
#include "store/rate_limiter.h"

#include <algorithm>

namespace quintara {

// Count and period are clamped to at least 1; count is a divisor in wait_seconds.
RateLimiter::RateLimiter(RateLimit limit, size_t max_keys)
    : limit_{std::max(limit.count, 1), std::max<int64_t>(limit.period_s, 1)},
      max_keys_(std::max<size_t>(max_keys, 1)) {}

int64_t RateLimiter::spent_at(const Bucket &bucket, int64_t now) const {
  int64_t elapsed = std::max<int64_t>(now - bucket.at, 0);
  // Once a whole period has passed, everything has drained, which also keeps elapsed * count
  // small. For example, with count 5 and period 60, each event is 60 units, and 12 idle seconds
  // drain 60 units, one event.
  int64_t drained = elapsed >= limit_.period_s ? bucket.spent : elapsed * limit_.count;
  return std::max<int64_t>(bucket.spent - drained, 0);
}

int64_t RateLimiter::wait_seconds(std::string_view key, int64_t now, int more) const {
  auto found = index_.find(key);
  int64_t spent = found == index_.end() ? 0 : spent_at(*found->second, now);
  // With count 5, period 60 and 300 units spent just now, asking for 1 more gives an excess of 60,
  // so the wait is ceil(60 / 5) = 12 seconds.
  int64_t excess = spent + int64_t{more} * limit_.period_s - int64_t{limit_.count} * limit_.period_s;
  if (excess <= 0) return 0;
  return (excess + limit_.count - 1) / limit_.count;
}

void RateLimiter::spend(std::string_view key, int64_t now) {
  auto found = index_.find(key);
  if (found != index_.end()) {
    Bucket &bucket = *found->second;
    // spend always records; wait_seconds alone decides whether a key may.
    bucket.spent = spent_at(bucket, now) + limit_.period_s;
    bucket.at = now;
    // Splicing moves the bucket to the front without moving its node, so the index's view of its
    // key stays valid.
    buckets_.splice(buckets_.begin(), buckets_, found->second);
    return;
  }
  if (index_.size() >= max_keys_) {
    // The index entry goes first, because its key views the string that pop_back destroys.
    index_.erase(buckets_.back().key);
    buckets_.pop_back();
  }
  buckets_.push_front(Bucket{std::string(key), limit_.period_s, now});
  index_.emplace(buckets_.front().key, buckets_.begin());
}

}  // namespace quintara
