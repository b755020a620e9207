// Counters that say when stored data that documents show has changed: one
// for the totals and the group list, one per group (its rankings) and one per
// bucket of user names (which group a user's documents show). The store
// raises them after each commit; a cached document remembers the values it
// was rendered under and is stale once one of them moved.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quintara {

struct GenerationKey {
  enum class Kind : uint8_t { Totals, Group, User } kind = Kind::Totals;
  int64_t id = 0;  // group id, or the user's bucket
};

struct GenerationStamp {
  GenerationKey key;
  uint64_t value = 0;
};

class DocumentGenerations {
 public:
  static GenerationKey totals() { return {GenerationKey::Kind::Totals, 0}; }
  static GenerationKey group(int32_t id) { return {GenerationKey::Kind::Group, id}; }
  static GenerationKey user(std::string_view name);

  uint64_t current(const GenerationKey &key) const;
  GenerationStamp stamp(const GenerationKey &key) const { return {key, current(key)}; }
  bool still_current(const std::vector<GenerationStamp> &stamps) const;
  void advance(const GenerationKey &key);
  // Every counter, after a change whose documents are not known (one made by
  // the operator's command in another process).
  void advance_all();

 private:
  static constexpr size_t kUserBuckets = 4096;
  std::atomic<uint64_t> totals_{0};
  std::array<std::atomic<uint64_t>, kUserBuckets> users_{};
  mutable std::mutex groups_mutex_;
  std::unordered_map<int32_t, uint64_t> groups_;
};

}  // namespace quintara
