// What the viewer's statistics document shows: the totals, the groups and
// one group's two rankings.
#pragma once

#include "model/box.h"
#include "model/group.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quintara {

struct StatisticsDocumentData {
  int64_t devices = 0;
  int64_t users = 0;
  int64_t groups = 0;
  std::vector<GroupInfo> group_list;
  std::optional<int32_t> group;        // the group the rankings are of
  std::vector<WebBox> uptime_ranking;  // boxes seen lately, longest uptime first
  std::vector<WebBox> record_ranking;  // all boxes, best record first
};

}  // namespace quintara
