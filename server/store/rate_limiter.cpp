// Token buckets by key, in least-recently-used order.
#include "store/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace quintara {

RateLimiter::RateLimiter(RateLimit limit, size_t max_keys)
    : limit_{std::max(limit.count, 1), std::max<int64_t>(limit.period_s, 1)},
      max_keys_(std::max<size_t>(max_keys, 1)) {}

double RateLimiter::spent_at(const Bucket &bucket, int64_t now) const {
  double returned = static_cast<double>(std::max<int64_t>(now - bucket.at, 0)) * limit_.count / limit_.period_s;
  return std::max(bucket.spent - returned, 0.0);
}

int64_t RateLimiter::wait_seconds(std::string_view key, int64_t now, int more) const {
  auto found = index_.find(key);
  double spent = found == index_.end() ? 0 : spent_at(*found->second, now);
  double excess = spent + more - limit_.count;
  if (excess <= 0) return 0;
  return static_cast<int64_t>(std::ceil(excess * limit_.period_s / limit_.count));
}

void RateLimiter::spend(std::string_view key, int64_t now) {
  auto found = index_.find(key);
  if (found != index_.end()) {
    Bucket &bucket = *found->second;
    bucket.spent = spent_at(bucket, now) + 1;
    bucket.at = now;
    buckets_.splice(buckets_.begin(), buckets_, found->second);
    return;
  }
  if (index_.size() >= max_keys_) {
    index_.erase(buckets_.back().key);
    buckets_.pop_back();
  }
  buckets_.push_front(Bucket{std::string(key), 1, now});
  index_.emplace(buckets_.front().key, buckets_.begin());
}

}  // namespace quintara
