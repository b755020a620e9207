// The statistics service behind the HTTP server: the report path (GET only,
// answered after the report's commit, one connection per report as a box
// makes it), the document path (GET and HEAD, keep-alive) and the rest.
#pragma once

#include "http/http_server.h"
#include "service/stats_service.h"

#include <string>

namespace quintara {

// Every path is served under `base_path` (checked by protocol/base_path.h;
// "" for the root). The report path is also taken at the root: a box's
// daemon sends its reports there whatever path its server URL names.
void serve_statistics(HttpServer &server, StatsService &service, bool log_refusals,
                      const std::string &base_path = kDefaultBasePath);

}  // namespace quintara
