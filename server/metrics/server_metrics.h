// Everything the server counts while it runs, in one place that the service
// and the writer add to and a scrape reads. Gauges that are cheaper to read
// than to keep (open connections, file sizes) are read when scraped instead.
#pragma once

#include "metrics/counters.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quintara {

// Why a report was not stored; a label value each (report_refusal_label).
enum class ReportRefusal {
  TooLong,        // 414: the request target is longer than any report
  BadRequest,     // 400: not Base64, or fields missing or malformed
  CheckKey,       // the check key does not match the fields
  Password,       // a wrong password for the user name
  Throttled,      // too many wrong passwords from the address or for the user
  Registrations,  // too many new boxes from the address
  Group,          // no such group, and none are made
  MaxGroups,      // no such group, and no more may be made
  Ownership,      // the box belongs to another user name
  Uptime,         // an uptime larger than possible
  BannedName,     // a new user name the operator banned
  Storage,        // the database failed; nothing of the transaction is stored
  Stopping,       // the server is stopping
  kCount,
};
constexpr size_t kReportRefusals = static_cast<size_t>(ReportRefusal::kCount);
const char *report_refusal_label(ReportRefusal refusal);

// What a document answered with 200 is.
enum class DocumentKind {
  Xml,         // the viewer's statistics document
  Page,        // a web page (HTML, with its boot plot inline)
  Json,        // the same data as JSON
  Stylesheet,  // the pages' one stylesheet
  Badge,       // a box's or a user's SVG badge
  Feed,        // a user's or a group's Atom feed
  kCount,
};
constexpr size_t kDocumentKinds = static_cast<size_t>(DocumentKind::kCount);
const char *document_kind_label(DocumentKind kind);

// Upper bounds of the group commit's histograms: batch sizes up to the
// largest batch, commit times in microseconds from a cached write to a slow
// disk's sync.
constexpr std::array<uint64_t, 9> kCommitBatchBounds = {1, 2, 4, 8, 16, 32, 64, 128, 256};
constexpr std::array<uint64_t, 12> kCommitMicrosecondBounds = {250,   500,   1000,   2500,   5000,    10000,
                                                               25000, 50000, 100000, 250000, 1000000, 5000000};

struct ServerMetrics {
  Counter reports_stored;
  std::array<Counter, kReportRefusals> reports_refused;
  std::array<Counter, kDocumentKinds> documents_served;
  std::array<Counter, kDocumentKinds> document_cache_hits;  // of those served
  Counter documents_compressed;                             // of those served, sent in gzip
  Counter documents_not_modified;                           // answered 304: the client's copy was current
  Histogram<kCommitBatchBounds.size()> commit_batch_reports{kCommitBatchBounds};
  Histogram<kCommitMicrosecondBounds.size()> commit_microseconds{kCommitMicrosecondBounds};

  void refused(ReportRefusal refusal) { reports_refused[static_cast<size_t>(refusal)].add(); }
  void served(DocumentKind kind, bool cache_hit) {
    documents_served[static_cast<size_t>(kind)].add();
    if (cache_hit) document_cache_hits[static_cast<size_t>(kind)].add();
  }
};

}  // namespace quintara
