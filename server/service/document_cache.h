// Rendered documents by identity (which document, with which parameters),
// each with the generations it was rendered under and the time it stops
// being true by itself. A hit costs a lookup and no database work.
#pragma once

#include "store/document_generations.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace quintara {

struct CachedDocument {
  std::shared_ptr<const std::string> body;
  std::string content_type;
  std::vector<GenerationStamp> rendered_under;
  int64_t expires_at = std::numeric_limits<int64_t>::max();  // seconds; the document is stale from then on

  // Makes the document expire when a box last seen at `last_seen` leaves a
  // window of the `window` seconds before now, if that comes first.
  void expire_after(int64_t last_seen, int64_t window) { expires_at = std::min(expires_at, last_seen + window + 1); }
};

class DocumentCache {
 public:
  explicit DocumentCache(const DocumentGenerations &generations, size_t max_documents = 4096)
      : generations_(generations), max_documents_(max_documents) {}

  // The document, when it is still what a new rendering would give.
  std::shared_ptr<const CachedDocument> find(const std::string &identity, int64_t now) const;
  void store(const std::string &identity, std::shared_ptr<const CachedDocument> document);

 private:
  const DocumentGenerations &generations_;
  size_t max_documents_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const CachedDocument>> documents_;
};

}  // namespace quintara
