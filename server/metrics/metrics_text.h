// The page a Prometheus scrape of the server reads: the counts kept in
// ServerMetrics and the readings taken at the scrape, as exposition text.
#pragma once

#include "metrics/server_metrics.h"

#include <cstdint>
#include <string>

namespace quintara {

// What is read when a scrape comes rather than counted all along.
struct ScrapeReadings {
  int64_t connections_open = 0;                  // on the public listeners
  uint64_t connections_refused_per_address = 0;  // the address had its share
  uint64_t connections_refused_total = 0;        // every slot taken, none waiting to give up
  uint64_t connections_given_up = 0;             // waiting ones closed to make room for newcomers
  uint64_t accept_pauses = 0;                    // accepting paused, the process out of descriptors
  int64_t database_bytes = 0;
  int64_t wal_bytes = 0;
  uint64_t password_hashes_made = 0;     // for new users
  uint64_t password_hashes_checked = 0;  // reports' passwords against stored hashes
};

std::string metrics_text(const ServerMetrics &metrics, const ScrapeReadings &readings);

}  // namespace quintara
