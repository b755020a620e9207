// The server's metric families, their names and their help texts.
#include "metrics/metrics_text.h"

#include "metrics/exposition_text.h"

#include <vector>

namespace quintara {

// Stopping and kCount both leave the switch and reach the final return, so every enumerator, named
// or not, yields a label; the other reasons each return their own.
const char *report_refusal_label(ReportRefusal refusal) {
  switch (refusal) {
    case ReportRefusal::TooLong:
      return "too_long";
    case ReportRefusal::BadRequest:
      return "bad_request";
    case ReportRefusal::CheckKey:
      return "check_key";
    case ReportRefusal::Password:
      return "password";
    case ReportRefusal::Throttled:
      return "throttled";
    case ReportRefusal::Registrations:
      return "registrations";
    case ReportRefusal::Group:
      return "group";
    case ReportRefusal::MaxGroups:
      return "max_groups";
    case ReportRefusal::Ownership:
      return "ownership";
    case ReportRefusal::Uptime:
      return "uptime";
    case ReportRefusal::BannedName:
      return "banned_name";
    case ReportRefusal::Storage:
      return "storage";
    case ReportRefusal::Stopping:
    case ReportRefusal::kCount:
      break;
  }
  return "stopping";
}

// Stylesheet and kCount fall out of the switch to the "stylesheet" return after it, so any
// DocumentKind value gets one of the six labels.
const char *document_kind_label(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::Xml:
      return "xml";
    case DocumentKind::Page:
      return "page";
    case DocumentKind::Json:
      return "json";
    case DocumentKind::Badge:
      return "badge";
    case DocumentKind::Feed:
      return "feed";
    case DocumentKind::Stylesheet:
    case DocumentKind::kCount:
      break;
  }
  return "stylesheet";
}

namespace {

// Converts one Histogram into the vectors ExpositionText::histogram takes, dividing each bound and
// the sum by units_per_base_unit: a histogram kept in microseconds and written with 1e6 comes out
// in seconds, while 1.0 leaves counts as they are.
template <size_t Bounds>
void write_histogram(ExpositionText &out, const char *name, const char *help, const Histogram<Bounds> &histogram,
                     double units_per_base_unit) {
  // Divided, not multiplied by the inverse: 25000 / 1e6 is the double nearest 0.025.
  std::vector<double> bounds;
  for (uint64_t bound : histogram.bounds()) bounds.push_back(static_cast<double>(bound) / units_per_base_unit);
  std::vector<uint64_t> buckets;
  // Bounds + 1 reads: the last index is the bucket above every bound, which the exposition writes
  // with le="+Inf". Each bucket is read on its own, so a scrape racing observe() may see a bucket
  // and the sum from slightly different moments.
  for (size_t i = 0; i <= Bounds; ++i) buckets.push_back(histogram.bucket(i));
  out.histogram(name, help, bounds, buckets, static_cast<double>(histogram.sum()) / units_per_base_unit);
}

}  // namespace

// Builds the whole scrape body in one pass. Each family() call comes before that family's samples,
// as the format needs. Counters come live from metrics, the rest from readings taken before the
// call.
std::string metrics_text(const ServerMetrics &metrics, const ScrapeReadings &readings) {
  ExpositionText out;
  out.family("quintara_reports_stored_total", "counter", "Box reports stored in the database.");
  out.sample("quintara_reports_stored_total", {}, metrics.reports_stored.value());

  out.family("quintara_reports_refused_total", "counter", "Box reports answered without being stored, by reason.");
  // One sample per refusal reason, zero counts included: the index serves both as the enum value
  // passed to report_refusal_label and as the slot in reports_refused.
  for (size_t i = 0; i < kReportRefusals; ++i)
    out.sample("quintara_reports_refused_total", {{"reason", report_refusal_label(static_cast<ReportRefusal>(i))}},
               metrics.reports_refused[i].value());

  out.family("quintara_documents_served_total", "counter",
             "Statistics documents, pages, JSON documents and the stylesheet answered with 200, by kind.");
  // The same index names the kind and picks the counter in documents_served, so every kind appears
  // even before its first 200.
  for (size_t i = 0; i < kDocumentKinds; ++i)
    out.sample("quintara_documents_served_total", {{"kind", document_kind_label(static_cast<DocumentKind>(i))}},
               metrics.documents_served[i].value());
  out.family("quintara_document_cache_hits_total", "counter",
             "Documents served from the cache without a rendering, by kind.");
  // Cache hits use the same kind labels as documents_served, so the two families can be compared
  // kind by kind.
  for (size_t i = 0; i < kDocumentKinds; ++i)
    out.sample("quintara_document_cache_hits_total", {{"kind", document_kind_label(static_cast<DocumentKind>(i))}},
               metrics.document_cache_hits[i].value());
  out.family("quintara_documents_compressed_total", "counter", "Documents served with 200 in gzip.");
  out.sample("quintara_documents_compressed_total", {}, metrics.documents_compressed.value());
  out.family("quintara_documents_not_modified_total", "counter",
             "Documents answered with 304: the client's copy was still current.");
  out.sample("quintara_documents_not_modified_total", {}, metrics.documents_not_modified.value());

  // Batch sizes are counts of reports, so a divisor of 1.0 writes the bounds and sum unchanged.
  write_histogram(out, "quintara_commit_batch_reports", "Reports stored together in one transaction.",
                  metrics.commit_batch_reports, 1.0);
  // Durations are observed in microseconds and exposed in seconds, the format's base unit.
  write_histogram(out, "quintara_commit_duration_seconds",
                  "Time to store one batch of reports and commit it, sync included.", metrics.commit_microseconds, 1e6);

  out.family("quintara_connections_open", "gauge", "Connections open on the public listeners.");
  // The cast selects the double overload, so the gauge is written through exposition_number rather
  // than as an integer.
  out.sample("quintara_connections_open", {}, static_cast<double>(readings.connections_open));
  out.family("quintara_connections_refused_total", "counter",
             "Connections closed at once because a limit was reached: per_address (--max-connections-per-address) "
             "or total (--max-connections, with no connection waiting to give up).");
  out.sample("quintara_connections_refused_total", {{"limit", "per_address"}},
             readings.connections_refused_per_address);
  out.sample("quintara_connections_refused_total", {{"limit", "total"}}, readings.connections_refused_total);
  out.family("quintara_connections_given_up_total", "counter",
             "Connections waiting for a request that were closed to make room for a newcomer.");
  out.sample("quintara_connections_given_up_total", {}, readings.connections_given_up);
  out.family("quintara_accept_pauses_total", "counter",
             "Times the public listeners stopped accepting for a moment: the process had no descriptor left, so "
             "new connections waited in the listen queue.");
  out.sample("quintara_accept_pauses_total", {}, readings.accept_pauses);

  out.family("quintara_database_bytes", "gauge", "Size of the database file.");
  // Sizes are cast to double like the other gauges. A missing file reads as 0 bytes.
  out.sample("quintara_database_bytes", {}, static_cast<double>(readings.database_bytes));
  out.family("quintara_wal_bytes", "gauge", "Size of the database's write-ahead log.");
  out.sample("quintara_wal_bytes", {}, static_cast<double>(readings.wal_bytes));

  out.family("quintara_password_hashes_total", "counter",
             "Argon2id computations: hashes made for new users and reports' passwords checked against a hash.");
  // Both purposes share one family and differ only in the purpose label, so their sum is the total
  // of Argon2id computations.
  out.sample("quintara_password_hashes_total", {{"purpose", "new_user"}}, readings.password_hashes_made);
  out.sample("quintara_password_hashes_total", {{"purpose", "check"}}, readings.password_hashes_checked);
  return out.text();
}

}  // namespace quintara
