// Generation counters of the data behind documents.
#include "store/document_generations.h"

#include <functional>
#include <string>

namespace quintara {

// Names share kUserBuckets counters, so advancing one user also moves every other user in the same
// bucket; this only makes more stamps stale, never fewer.
GenerationKey DocumentGenerations::user(std::string_view name) {
  return {GenerationKey::Kind::User, static_cast<int64_t>(std::hash<std::string_view>{}(name) % kUserBuckets)};
}

uint64_t DocumentGenerations::current(const GenerationKey &key) const {
  switch (key.kind) {
    case GenerationKey::Kind::Totals:
      return totals_.load();
    case GenerationKey::Kind::User:
      // The modulo keeps any id inside the bucket array.
      return users_[static_cast<size_t>(key.id) % kUserBuckets].load();
    case GenerationKey::Kind::Group: {
      std::lock_guard<std::mutex> lock(groups_mutex_);
      // Uses find rather than operator[], so asking about a group that was never advanced adds no
      // entry and reads 0.
      auto found = groups_.find(static_cast<int32_t>(key.id));
      return found == groups_.end() ? 0 : found->second;
    }
  }
  return 0;
}

bool DocumentGenerations::still_current(const std::vector<GenerationStamp> &stamps) const {
  // An empty stamp list counts as current.
  for (const GenerationStamp &stamp : stamps)
    if (current(stamp.key) != stamp.value) return false;
  return true;
}

void DocumentGenerations::advance(const GenerationKey &key) {
  switch (key.kind) {
    case GenerationKey::Kind::Totals:
      ++totals_;
      break;
    case GenerationKey::Kind::User:
      ++users_[static_cast<size_t>(key.id) % kUserBuckets];
      break;
    case GenerationKey::Kind::Group: {
      std::lock_guard<std::mutex> lock(groups_mutex_);
      // operator[] creates a missing group at 0, so its first advance makes it 1 and any stamp
      // taken at 0 stale.
      ++groups_[static_cast<int32_t>(key.id)];
      break;
    }
  }
}

void DocumentGenerations::advance_all() {
  ++totals_;
  for (std::atomic<uint64_t> &bucket : users_) ++bucket;
  std::lock_guard<std::mutex> lock(groups_mutex_);
  for (auto &group : groups_) ++group.second;
}

}  // namespace quintara
