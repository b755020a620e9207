// Rendered documents by identity (which document, with which parameters),
// each with the generations it was rendered under and the time it stops
// being true by itself. A hit costs a lookup and no database work.
//
// One bound in bytes covers every rendered body alive: those kept here, and
// those the cache has let go that replies still hold while a client reads
// them slowly. The least recently used documents go first; when bodies no
// longer kept fill the bound alone, nothing new is rendered until they go.
#pragma once

#include "store/document_generations.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quintara {

// What a client may hold of a document to ask whether it changed.
struct DocumentValidators {
  std::string etag;         // quoted, as sent
  int64_t modified_at = 0;  // seconds
};

struct CachedDocument {
  std::shared_ptr<const std::string> body;  // made by DocumentCache::body
  std::string content_type;
  std::string etag;         // the plain body's strong entity tag, quoted (service/document_reply.h)
  int64_t modified_at = 0;  // seconds: when it was rendered, its Last-Modified
  std::vector<GenerationStamp> rendered_under;
  int64_t expires_at = std::numeric_limits<int64_t>::max();  // seconds; the document is stale from then on

  // Makes the document expire when a box last seen at `last_seen` leaves a
  // window of the `window` seconds before now, if that comes first.
  void expire_after(int64_t last_seen, int64_t window) { expires_at = std::min(expires_at, last_seen + window + 1); }

 private:
  friend class DocumentCache;
  // The body in gzip, made by DocumentCache::gzip on the first request that
  // accepts it and kept beside the plain one; read and set with the cache's
  // mutex held.
  mutable std::shared_ptr<const std::string> gzip_;
};

class DocumentCache {
 public:
  // Bookkeeping of one entry beside its body: the list and index nodes, the
  // document's allocation and its control block, identity and stamps.
  static constexpr size_t kEntryOverhead = 256;

  DocumentCache(const DocumentGenerations &generations, size_t max_bytes);

  // A rendered body, counted against the bound for as long as anything
  // holds it.
  std::shared_ptr<const std::string> body(std::string text);
  // True when bodies alive that are not kept here fill the bound: a new
  // rendering would pass it, so the request should be refused for now.
  // Entries go as well until what is kept fits beside those bodies.
  bool full();

  // The document's body in gzip, compressed once and then kept with it; its
  // bytes count as the entry's while the entry kept under `identity` is this
  // document. None when bodies not kept fill the bound: the plain body is
  // sent instead.
  std::shared_ptr<const std::string> gzip(const std::string &identity, const CachedDocument &document);

  // The document, when it is still what a new rendering would give. A stale
  // one is dropped at once, its validators left in `dropped` when given: a
  // rendering that turns out the same keeps its date.
  std::shared_ptr<const CachedDocument> find(const std::string &identity, int64_t now,
                                             DocumentValidators *dropped = nullptr);
  // Keeps the document, unless it costs more than the room left beside the
  // bodies that are not kept.
  void store(const std::string &identity, std::shared_ptr<const CachedDocument> document);

  // What an entry costs: the memory its bodies hold and kEntryOverhead.
  static size_t cost(const std::string &identity, const CachedDocument &document);
  size_t bytes() const;  // the cost of every entry kept now

 private:
  struct Entry {
    std::string identity;
    std::shared_ptr<const CachedDocument> document;
    size_t cost;
    size_t body_bytes;
  };
  using Entries = std::list<Entry>;  // the most recently used first

  // The memory the document's bodies hold, plain and gzip.
  static size_t bodies_held(const CachedDocument &document);

  // Lets the least recently used entries go until `extra` more bytes fit
  // beside the kept entries and the bodies not kept (less `own`, the body of
  // the entry to come); false when they do not fit. With mutex_ held.
  bool make_room(size_t extra, size_t own);
  size_t bodies_not_kept() const;       // with mutex_ held
  void erase(Entries::iterator entry);  // with mutex_ held

  const DocumentGenerations &generations_;
  const size_t max_bytes_;
  // Bytes of the bodies alive; shared with their deleters, which may run
  // after the cache is gone.
  const std::shared_ptr<std::atomic<size_t>> alive_;
  mutable std::mutex mutex_;
  Entries entries_;
  std::unordered_map<std::string_view, Entries::iterator> index_;  // keys view the entries' identities
  size_t bytes_ = 0;                                               // the entries' cost
  size_t kept_bodies_ = 0;                                         // the entries' bodies' bytes
};

}  // namespace quintara
