// One box as the viewer's documents, the pages and the JSON show it: the one
// record of a box outside the database.
#pragma once

#include <cstdint>
#include <string>

namespace quintara {

// `id` is the box's public name, never its MAC.
struct WebBox {
  std::string id;
  std::string user;
  int32_t group = 0;
  int64_t uptime = 0;  // seconds, as last reported
  int64_t record = 0;  // seconds, the longest uptime it ever reported
  std::string os;
  std::string description;
  int64_t first_seen = 0;  // seconds since the epoch
  int64_t last_seen = 0;   // seconds since the epoch
  bool reporting = false;  // seen recently enough for the uptime ranking
};

}  // namespace quintara
