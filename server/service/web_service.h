// The rankings on the web: pages, their stylesheet and the same data as
// JSON (paths in protocol/web_paths.h), rendered from the store and kept in
// a document cache until a report changes what they show.
#pragma once

#include "metrics/server_metrics.h"
#include "protocol/web_paths.h"
#include "service/document_cache.h"
#include "service/reply.h"
#include "service/request_headers.h"
#include "store/stats_store.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quintara {

class WebService {
 public:
  using Clock = std::function<int64_t()>;  // seconds since the epoch

  // `current_window`: seconds after its last report that a box still counts
  // as reporting, as in the uptime ranking. Pages are kept in `cache`, beside
  // the viewer's documents and within the same bound. `base_path`: the
  // checked path (protocol/base_path.h) every page, asset and JSON document
  // is served and linked under; "" for the root. What is served is counted
  // into `metrics` when there are any.
  WebService(StatsStore &store, Clock clock, int64_t current_window, DocumentCache &cache, std::string base_path,
             ServerMetrics *metrics = nullptr);

  // The reply to a request for `target`, or none when its path is not one of
  // the web's. Methods other than GET and HEAD get 405; the base path alone
  // is sent on to the front page with a redirect. Throws
  // std::runtime_error when the database fails. Pages, JSON, the stylesheet
  // and the icon are sent as `request` accepts them and asks for them
  // (service/document_reply.h).
  std::optional<Reply> answer(std::string_view method, std::string_view target, const RequestHeaders &request = {});

 private:
  // `previous`: the validators of the stale document it replaces, if any.
  std::shared_ptr<const CachedDocument> render(const WebRoute &route, const std::string &identity,
                                               const DocumentValidators &previous);

  StatsStore &store_;
  Clock clock_;
  int64_t current_window_;
  DocumentCache &cache_;
  std::string base_path_;
  ServerMetrics *metrics_;
};

}  // namespace quintara
