// What the server answers, independent of the HTTP library: box reports on
// "/data/morvo_in.pl?<Base64>" and statistics documents on
// "/getXML.php?group=N&limit=M" or "/getXML.php?user=NAME&limit=M".
#pragma once

#include "metrics/server_metrics.h"
#include "model/statistics.h"
#include "protocol/client_address.h"
#include "protocol/report_fields.h"
#include "service/document_cache.h"
#include "service/reply.h"
#include "service/web_service.h"
#include "store/group_commit.h"
#include "store/stats_store.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quintara {

constexpr int64_t kCurrentWindow = 2 * kReportInterval;  // seconds a box stays in the uptime ranking

class StatsService {
 public:
  using Clock = std::function<int64_t()>;  // seconds since the epoch
  using ReplySink = std::function<void(Reply)>;

  // `cache_bytes` bounds the documents, pages and JSON kept rendered, all
  // together. Reports from the `exempt` addresses count against no
  // per-address limit: the operator's own tools play many boxes from one
  // address. The pages and JSON are served and linked under `base_path`
  // (checked by protocol/base_path.h; "" for the root). Reports, documents
  // and commits are counted into `metrics` when there are any; without,
  // nothing is counted.
  StatsService(StatsStore &store, Clock clock, size_t cache_bytes = size_t{kDefaultCacheMib} << 20,
               std::vector<AddressRange> exempt = {},
               size_t max_reports_per_transaction = kDefaultReportsPerTransaction,
               std::string base_path = kDefaultBasePath, ServerMetrics *metrics = nullptr);
  ~StatsService();

  // Answers through `sink`: at once when the report is refused, otherwise
  // from the writer thread once the report's transaction has committed.
  // `peer`: the client's numeric address, for the per-address limits.
  void take_report(std::string_view target, std::string_view peer, ReplySink sink);
  // A statistics document, from the cache when nothing it shows has changed;
  // 503 when it is not cached and bodies still being sent fill the cache's
  // bound. Sent as `request` accepts it and asks for it
  // (service/document_reply.h): the viewer asks for nothing and gets the
  // plain body.
  Reply document(std::string_view target, const RequestHeaders &request = {});
  // Any other path: the web's pages and JSON documents (GET and HEAD), or 404.
  Reply other(std::string_view method, std::string_view target, const RequestHeaders &request = {});
  // Stores and answers the queued reports; later ones are answered 503.
  void stop();

 private:
  std::shared_ptr<const CachedDocument> render(const std::string &identity, std::optional<int32_t> group,
                                               std::optional<std::string> user, int limit,
                                               const DocumentValidators &previous);
  // The document without rankings, one for every request that shows none.
  std::shared_ptr<const CachedDocument> rankless(GenerationStamp totals, int64_t now,
                                                 std::optional<StatisticsDocumentData> stats);
  // The reply to a report refused before it reached the writer, counted.
  Reply refused(ReportRefusal refusal, Reply reply);

  StatsStore &store_;
  Clock clock_;
  std::vector<AddressRange> exempt_;
  ServerMetrics *metrics_;
  DocumentCache cache_;
  WebService web_;
  GroupCommitWriter writer_;
};

// The system clock, for the real server.
int64_t wall_clock_seconds();

}  // namespace quintara
