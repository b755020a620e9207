// Counts that request threads and the writer add to without a lock, and that
// a scrape reads while they do.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quintara {

// Relaxed: a scrape needs each count, not an order among them, so an add is
// one uncontended instruction. Each counter has a cache line of its own:
// counters that different threads add to do not slow each other.
class Counter {
 public:
  void add(uint64_t amount = 1) { value_.fetch_add(amount, std::memory_order_relaxed); }
  uint64_t value() const { return value_.load(std::memory_order_relaxed); }

 private:
  alignas(64) std::atomic<uint64_t> value_{0};
};

// Observations of whole numbers in a unit of their own (reports,
// microseconds) by upper bounds; the last bucket takes everything above the
// last bound. Buckets are kept one by one and summed up when read.
template <size_t Bounds>
class Histogram {
 public:
  explicit constexpr Histogram(std::array<uint64_t, Bounds> upper_bounds) : bounds_(upper_bounds) {}

  void observe(uint64_t value) {
    size_t bucket = 0;
    while (bucket < Bounds && value > bounds_[bucket]) ++bucket;
    buckets_[bucket].add();
    sum_.add(value);
  }

  const std::array<uint64_t, Bounds> &bounds() const { return bounds_; }
  // Observations in the bucket (Bounds: above every bound), not cumulative.
  uint64_t bucket(size_t index) const { return buckets_[index].value(); }
  uint64_t sum() const { return sum_.value(); }

 private:
  const std::array<uint64_t, Bounds> bounds_;
  std::array<Counter, Bounds + 1> buckets_;
  Counter sum_;
};

}  // namespace quintara
