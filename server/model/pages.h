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

// Which page of a list in pages of a fixed length is shown: 1..pages.
struct PageSpan {
  int64_t page = 1;
  int64_t pages = 1;
};

// The pages a list of `count` entries fills, `per_page` a page; an empty
// list still has its first page.
inline int64_t page_count(int64_t count, int64_t per_page) {
  return count <= per_page ? 1 : (count + per_page - 1) / per_page;
}

struct UserPageData {
  std::string user;
  std::vector<WebBox> boxes;  // latest report first, one page of them
  int64_t box_count = 0;      // all of the user's boxes
  PageSpan span;
};

struct BoxPageData {
  WebBox box;
  std::string group_description;
  std::vector<Boot> boots;  // oldest first; the latest ones when there are more
  int64_t boot_count = 0;   // all boots the server knows of
  PageSpan span;            // the first page shows the latest boots, the next ones those before
};

struct UserListData {
  std::vector<std::string> users;  // one page of them, by name
  int64_t user_count = 0;          // all users shown on the site
  PageSpan span;
};

// What a search found: up to a bound of each kind, and whether there are more.
struct SearchData {
  std::string query;
  std::vector<std::string> users;  // names
  std::vector<WebBox> boxes;
  bool more_users = false;
  bool more_boxes = false;
};

}  // namespace quintara
