// The scrape of the server's metrics.
#include "http/metrics_routes.h"

#include "metrics/exposition_text.h"
#include "metrics/file_bytes.h"
#include "metrics/metrics_text.h"
#include "store/password_hash.h"

#include <utility>

namespace quintara {

// Registers the single route. The server metrics and the public server are captured by reference,
// and the database path is moved into the handler.
void serve_metrics(HttpServer &metrics_server, const ServerMetrics &metrics, const HttpServer &public_server,
                   std::string database_path) {
  // Other methods on this path get 405 from the server. Other paths go to the fallback, which
  // answers 404 by default.
  metrics_server.route(kMetricsPath, {"GET", "HEAD"},
                       [&metrics, &public_server, database_path = std::move(database_path)](const HttpRequest &,
                                                                                            HttpResponder responder) {
                         // The counts are taken fresh on each scrape, and they come from the
                         // public server, not from the metrics server that is answering.
                         HttpServer::ConnectionCounts connections = public_server.connection_counts();
                         ScrapeReadings readings;
                         readings.connections_open = connections.open;
                         readings.connections_refused_per_address = connections.refused_per_address;
                         readings.connections_refused_total = connections.refused_total;
                         readings.connections_given_up = connections.given_up;
                         readings.accept_pauses = connections.accept_pauses;
                         readings.database_bytes = file_bytes(database_path);
                         // The log's path is the database path with "-wal" appended, so "stats.db"
                         // gives "stats.db-wal".
                         readings.wal_bytes = file_bytes(database_path + "-wal");
                         readings.password_hashes_made = password_hashes_made();
                         readings.password_hashes_checked = password_hashes_checked();
                         HttpReply reply = HttpReply::text(200, metrics_text(metrics, readings));
                         // Replaces the "text/plain" that HttpReply::text sets.
                         reply.content_type = kExpositionContentType;
                         responder.send(std::move(reply));
                       });
}

}  // namespace quintara
