// Content coding and conditional requests for the documents, pages, JSON and
// assets the server renders.
#include "service/document_reply.h"

#include "model/defaults.h"
#include "protocol/accept_encoding.h"
#include "protocol/entity_tag.h"
#include "protocol/http_date.h"

#include <sodium.h>

#include <optional>

namespace quintara {
namespace {

constexpr size_t kTagHashBytes = 16;  // BLAKE2b's shortest output: 128 bits, as hex

bool not_modified(const RequestHeaders &request, std::string_view tag, int64_t modified_at) {
  // If-Modified-Since counts only without If-None-Match, which is exact.
  if (!request.if_none_match.empty()) return none_match_hits(request.if_none_match, tag);
  if (request.if_modified_since.empty()) return false;
  std::optional<int64_t> since = parse_http_date(request.if_modified_since);
  return since && modified_at <= *since;
}

}  // namespace

std::string document_tag(std::string_view body) {
  unsigned char hash[kTagHashBytes];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(body.data()), body.size(), nullptr, 0);
  char hex[2 * kTagHashBytes + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return quoted_entity_tag(hex);
}

void set_body(DocumentCache &cache, CachedDocument &document, std::string body, int64_t now,
              const DocumentValidators &previous) {
  document.etag = document_tag(body);
  document.modified_at = document.etag == previous.etag ? previous.modified_at : now;
  document.body = cache.body(std::move(body));
}

Reply document_reply(Reply reply, const CachedDocument &document, const RequestHeaders &request,
                     const GzipSource &gzip) {
  std::string tag = document.etag;
  reply.body = document.body;
  bool packed = false;
  if (gzip && document.body && document.body->size() >= kMinGzipBytes) {
    reply.headers.emplace_back("Vary", "Accept-Encoding");
    if (accepts_gzip(request.accept_encoding)) {
      // The gzip body is another representation, with a tag of its own. A
      // client that holds it already costs no compression.
      std::string packed_tag = tag.substr(0, tag.size() - 1) + std::string(kGzipTagSuffix) + "\"";
      if (not_modified(request, packed_tag, document.modified_at)) {
        tag = std::move(packed_tag);
      } else if (std::shared_ptr<const std::string> body = gzip()) {
        tag = std::move(packed_tag);
        reply.body = std::move(body);
        packed = true;
      }
    }
  }
  reply.headers.emplace_back("ETag", tag);
  reply.headers.emplace_back("Last-Modified", http_date(document.modified_at));
  if (!packed && not_modified(request, tag, document.modified_at)) {
    reply.status = 304;
    reply.content_type.clear();  // nothing is sent, so nothing has a type
    reply.body = nullptr;
  } else if (packed) {
    reply.headers.emplace_back("Content-Encoding", "gzip");
  }
  return reply;
}

void count_document_reply(ServerMetrics *metrics, DocumentKind kind, bool cache_hit, const Reply &reply) {
  if (!metrics) return;
  if (reply.status == 304) return metrics->documents_not_modified.add();
  metrics->served(kind, cache_hit);
  for (const auto &header : reply.headers)
    if (header.first == "Content-Encoding") metrics->documents_compressed.add();
}

}  // namespace quintara
