// Limits of events a period per key (wrong passwords a minute per user name
// or address, new boxes an hour per address), as token buckets: a key may
// spend `count` at once and gets them back evenly over the period. The keys
// come from strangers, so at most `max_keys` are kept; the one that spent
// least recently is forgotten first, as if it had never spent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quintara {

struct RateLimit {
  int count = 1;          // spent at once at most, and again over each period
  int64_t period_s = 60;  // seconds
};

class RateLimiter {
 public:
  RateLimiter(RateLimit limit, size_t max_keys);
  RateLimiter(const RateLimiter &) = delete;
  RateLimiter &operator=(const RateLimiter &) = delete;

  // Seconds until `key` may spend `more`; 0 when it may now.
  int64_t wait_seconds(std::string_view key, int64_t now, int more = 1) const;
  void spend(std::string_view key, int64_t now);
  size_t keys() const { return index_.size(); }

 private:
  // What a key has spent, in whole numbers: one event is `period_s` units,
  // and `count` units drain each second, so the arithmetic is exact.
  struct Bucket {
    std::string key;
    int64_t spent = 0;  // units, as of `at`
    int64_t at = 0;
  };
  int64_t spent_at(const Bucket &bucket, int64_t now) const;

  RateLimit limit_;
  size_t max_keys_;
  std::list<Bucket> buckets_;                                                // the latest spender first
  std::unordered_map<std::string_view, std::list<Bucket>::iterator> index_;  // views of the buckets' keys
};

}  // namespace quintara
