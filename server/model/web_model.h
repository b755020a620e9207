// What the pages and the JSON documents show, as plain data: the store fills
// these, the renderers read them and nothing else.
#pragma once

#include "store/stats_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quintara {

// One box as the web shows it. `id` is its public name, never its MAC.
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

// One run of a box from a start to the last report before the next start.
struct Boot {
  int64_t started = 0;   // seconds since the epoch: a report's time less its uptime
  int64_t length = 0;    // seconds: the last uptime reported in this boot
  bool running = false;  // the box's present boot, and the box still reports
};

struct GroupSummary {
  GroupInfo group;
  int64_t boxes = 0;
  std::optional<WebBox> uptime_leader;  // longest uptime among the boxes reporting now
  std::optional<WebBox> record_leader;
};

struct FrontPageData {
  int64_t devices = 0;
  int64_t users = 0;
  int64_t groups = 0;
  std::vector<GroupSummary> group_list;
};

struct GroupPageData {
  GroupInfo group;
  int limit = 10;
  std::vector<WebBox> uptime_ranking;  // boxes reporting now, longest uptime first
  std::vector<WebBox> record_ranking;  // all boxes, best record first
};

struct UserPageData {
  std::string user;
  std::vector<WebBox> boxes;  // latest report first
};

struct BoxPageData {
  WebBox box;
  std::string group_description;
  std::vector<Boot> boots;  // oldest first; the latest ones when there are more
  int64_t boot_count = 0;   // all boots the server knows of
};

}  // namespace quintara
