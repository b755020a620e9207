// Cache of rendered documents.
#include "service/document_cache.h"

namespace quintara {

std::shared_ptr<const CachedDocument> DocumentCache::find(const std::string &identity, int64_t now) const {
  std::shared_ptr<const CachedDocument> document;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = documents_.find(identity);
    if (found == documents_.end()) return nullptr;
    document = found->second;
  }
  if (now >= document->expires_at || !generations_.still_current(document->rendered_under)) return nullptr;
  return document;
}

void DocumentCache::store(const std::string &identity, std::shared_ptr<const CachedDocument> document) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Past the bound the cache starts afresh: documents are cheap to render again.
  if (documents_.size() >= max_documents_ && documents_.count(identity) == 0) documents_.clear();
  documents_[identity] = std::move(document);
}

}  // namespace quintara
