// What the pages and the JSON documents show, as plain data: the store fills
// these, the renderers read them and nothing else.
#pragma once

#include "model/boot.h"
#include "model/box.h"
#include "model/defaults.h"
#include "model/group.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quintara {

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
  int limit = kDefaultListLength;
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
