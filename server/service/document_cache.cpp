// Cache of rendered documents, bounded in bytes, least recently used out first.
#include "service/document_cache.h"

#include "protocol/gzip_body.h"

namespace quintara {
namespace {

size_t held(const std::shared_ptr<const std::string> &body) { return body ? body->capacity() : 0; }

}  // namespace

size_t DocumentCache::bodies_held(const CachedDocument &document) { return held(document.body) + held(document.gzip_); }

DocumentCache::DocumentCache(const DocumentGenerations &generations, size_t max_bytes)
    : generations_(generations), max_bytes_(max_bytes), alive_(std::make_shared<std::atomic<size_t>>(0)) {}

std::shared_ptr<const std::string> DocumentCache::body(std::string text) {
  text.shrink_to_fit();  // a body grown by appending holds up to twice its size
  const size_t size = text.capacity();
  *alive_ += size;
  return std::shared_ptr<const std::string>(new std::string(std::move(text)),
                                            [alive = alive_, size](const std::string *body) {
                                              *alive -= size;
                                              delete body;
                                            });
}

bool DocumentCache::full() {
  std::lock_guard<std::mutex> lock(mutex_);
  make_room(0, 0);
  return bodies_not_kept() >= max_bytes_;
}

size_t DocumentCache::cost(const std::string &identity, const CachedDocument &document) {
  return bodies_held(document) + identity.size() + kEntryOverhead;
}

std::shared_ptr<const CachedDocument> DocumentCache::find(const std::string &identity, int64_t now,
                                                          DocumentValidators *dropped) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = index_.find(identity);
  if (found == index_.end()) return nullptr;
  Entries::iterator entry = found->second;
  if (now >= entry->document->expires_at || !generations_.still_current(entry->document->rendered_under)) {
    // It would never be served again: its bytes are better spent on others.
    if (dropped) *dropped = {entry->document->etag, entry->document->modified_at};
    erase(entry);
    return nullptr;
  }
  entries_.splice(entries_.begin(), entries_, entry);
  return entry->document;
}

void DocumentCache::store(const std::string &identity, std::shared_ptr<const CachedDocument> document) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t entry_cost = cost(identity, *document);
  auto found = index_.find(identity);
  if (found != index_.end()) erase(found->second);
  // The document's body is alive already and counts as not kept until it
  // is; entry_cost holds it instead.
  const size_t own = bodies_held(*document);
  if (!make_room(entry_cost, own)) return;
  entries_.push_front(Entry{identity, std::move(document), entry_cost, own});
  index_.emplace(entries_.front().identity, entries_.begin());
  bytes_ += entry_cost;
  kept_bodies_ += own;
}

std::shared_ptr<const std::string> DocumentCache::gzip(const std::string &identity, const CachedDocument &document) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (document.gzip_) return document.gzip_;
    if (bodies_not_kept() >= max_bytes_) return nullptr;
  }
  // Compressed without the lock, so other requests go on meanwhile; when two
  // compress the same body at once, the first one done is kept.
  std::shared_ptr<const std::string> packed = body(gzip_body(*document.body));
  std::lock_guard<std::mutex> lock(mutex_);
  if (document.gzip_) return document.gzip_;
  document.gzip_ = packed;
  auto found = index_.find(identity);
  // A document no longer kept (or kept under another identity) holds its gzip
  // body as replies hold bodies: counted as not kept until it goes.
  if (found == index_.end() || found->second->document.get() != &document) return packed;
  const size_t size = held(packed);
  Entry &entry = *found->second;
  entry.cost += size;
  entry.body_bytes += size;
  bytes_ += size;
  kept_bodies_ += size;
  make_room(0, 0);  // may let this very entry go: the reply holds the document
  return packed;
}

size_t DocumentCache::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

bool DocumentCache::make_room(size_t extra, size_t own) {
  auto others = [&] {
    size_t not_kept = bodies_not_kept();
    return not_kept - std::min(not_kept, own);
  };
  // An entry too large for the room the bodies not kept leave is not taken;
  // the entries are still trimmed to that room.
  if (extra + others() > max_bytes_) extra = 0;
  // Entries whose bodies replies still hold free nothing when they go and
  // leave as much less room: so the room is measured again after each.
  while (!entries_.empty() && bytes_ + extra + others() > max_bytes_) erase(std::prev(entries_.end()));
  return extra > 0 && bytes_ + extra + others() <= max_bytes_;
}

size_t DocumentCache::bodies_not_kept() const {
  size_t alive = alive_->load();
  return alive > kept_bodies_ ? alive - kept_bodies_ : 0;
}

void DocumentCache::erase(Entries::iterator entry) {
  bytes_ -= entry->cost;
  kept_bodies_ -= entry->body_bytes;
  index_.erase(entry->identity);
  entries_.erase(entry);
}

}  // namespace quintara
