// A simulated fleet of boxes that report to a statistics server over HTTP in
// the boxes' own protocol, round after round, from several client threads.
#pragma once

#include "fleet/report_client.h"
#include "protocol/report_fields.h"

#include <cstdint>
#include <vector>

namespace quintara {

struct FleetOptions {
  HttpEndpoint server;
  int boxes = 36;
  int groups = 4;
  int boxes_per_user = 2;
  int rounds = 1;       // each round every box reports once
  int first_round = 0;  // the rounds run are first_round .. first_round + rounds - 1
  int threads = 4;
  int round_pause_seconds = 0;  // wait between rounds, 600 to report like real boxes
  uint32_t seed = 1;
};

struct SimulatedBox {
  BoxReport identity;  // everything but the uptime
  int index = 0;
  int64_t first_uptime = 0;
};

struct FleetResult {
  long stored = 0;   // answered 200
  long refused = 0;  // answered 4xx
  long failed = 0;   // no connection, no status line or another status
  double seconds = 0;
};

// The same options give the same boxes: names (some with '&', '=', '+',
// blanks or non-ASCII letters), passwords, groups and uptimes.
std::vector<SimulatedBox> make_fleet(const FleetOptions &options);

// The report of a box in a round: 600 s more uptime than the round before,
// or a fresh start when the box rebooted in between (about one in 40).
BoxReport fleet_report(const SimulatedBox &box, int round, uint32_t seed);

// Stops early when a connection to the server fails.
FleetResult run_fleet(const FleetOptions &options);

}  // namespace quintara
