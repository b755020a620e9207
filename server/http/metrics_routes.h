// The metrics listener's one route: GET (and HEAD) /metrics answers the
// server's counts as Prometheus's text exposition; every other path is 404,
// so nothing of the public service is reachable through it.
#pragma once

#include "http/http_server.h"
#include "metrics/server_metrics.h"

#include <string>

namespace quintara {

constexpr const char *kMetricsPath = "/metrics";

// Each scrape reads `metrics`, the connections of `public_server` and the
// sizes of the database at `database_path` and its write-ahead log; all
// must outlive `metrics_server`'s handlers.
void serve_metrics(HttpServer &metrics_server, const ServerMetrics &metrics, const HttpServer &public_server,
                   std::string database_path);

}  // namespace quintara
