// A rendered document in a reply: plain or in gzip as the request accepts,
// with its validators (ETag, Last-Modified), or 304 when the client's copy is
// still the document.
#pragma once

#include "metrics/server_metrics.h"
#include "service/document_cache.h"
#include "service/reply.h"
#include "service/request_headers.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quintara {

// The strong entity tag of a rendered body: a hash of its bytes, so a
// document rendered again as it was keeps its tag.
std::string document_tag(std::string_view body);

// Gives `document` its rendered `body`, its tag and its date: `now`, or the
// date of `previous` when that was the same body, so that a page rendered
// again only because time passed keeps its Last-Modified.
void set_body(DocumentCache &cache, CachedDocument &document, std::string body, int64_t now,
              const DocumentValidators &previous);

// The document's body in gzip, or none to send the plain body.
using GzipSource = std::function<std::shared_ptr<const std::string>()>;

// `reply` (200, with the header fields every answer of its kind has) made to
// carry `document`. A body of kMinGzipBytes or more is sent in gzip from
// `gzip` when the request accepts it, and such replies vary by
// Accept-Encoding; without `gzip` the body is always sent plain. A matching
// If-None-Match, or else an If-Modified-Since not before the document, gives
// 304 with the same fields and no body.
Reply document_reply(Reply reply, const CachedDocument &document, const RequestHeaders &request,
                     const GzipSource &gzip);

// Counts a reply that document_reply made into `metrics`, when there are
// any: served (200, perhaps in gzip, perhaps a cache hit) or not modified.
void count_document_reply(ServerMetrics *metrics, DocumentKind kind, bool cache_hit, const Reply &reply);

}  // namespace quintara
