// Box reports for the server's tests: a box with plausible fields, the
// request target a box sends for a report, and sending it as a box does.
#pragma once

#include "fleet/report_client.h"
#include "protocol/report_fields.h"

#include <cstdint>
#include <string>

namespace quintara {

// Password "pw-USER", system "Linux-2.6.9", description "box " and the MAC's
// last four digits.
BoxReport sample_box(const std::string &mac, const std::string &user, int32_t group = 2, int64_t uptime = 5000);

// "/data/morvo_in.pl?" and the Base64 of the report with its right key.
std::string box_target(const BoxReport &report);

// Sends the report and reads the reply the way a box does: one receive.
HttpExchange send_report(const HttpEndpoint &server, const BoxReport &report);
// The status of that reply.
int report_status(const HttpEndpoint &server, const BoxReport &report);

}  // namespace quintara
