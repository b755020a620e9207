// The statistics service behind the HTTP server: the report path (GET only,
// answered after the report's commit, one connection per report as a box
// makes it), the document path (GET and HEAD, keep-alive) and the rest.
#pragma once

#include "http/http_server.h"
#include "service/stats_service.h"

namespace quintara {

void serve_statistics(HttpServer &server, StatsService &service, bool log_refusals);

}  // namespace quintara
