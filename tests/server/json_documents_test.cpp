// The JSON documents: the shape of each, read back with a JSON parser.
#include "render/json_documents.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quintara {
namespace {

using nlohmann::json;

// A fixed clock for every box built here, so the first_seen and last_seen values expected back are
// known numbers: 1699995000 and 1699999940.
constexpr int64_t kNow = 1700000000;

// Fills every field of a WebBox from its id and two numbers, with group 3 and reporting true for
// all, so that expect_box can compare each field of the rendered object with it.
WebBox box(const std::string &id, int64_t uptime, int64_t record) {
  WebBox b;
  b.id = id;
  b.user = "user " + id;
  b.group = 3;
  b.uptime = uptime;
  b.record = record;
  b.os = "Linux-2.6.9";
  b.description = "box " + id;
  b.first_seen = kNow - 5000;
  b.last_seen = kNow - 60;
  b.reporting = true;
  return b;
}

// Sorted, so that the comparisons below do not depend on the order the keys come out in, and can
// be written against the sorted lists here.
std::vector<std::string> keys_of(const json &object) {
  std::vector<std::string> keys;
  for (auto item = object.begin(); item != object.end(); ++item) keys.push_back(item.key());
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The ten keys of a box object, already sorted to match keys_of; a box must carry exactly these,
// besides a rank.
const std::vector<std::string> kBoxKeys = {"description", "first_seen", "group",     "id",     "last_seen",
                                           "os",          "record",     "reporting", "uptime", "user"};

// The rank is taken out of the keys first, so one check fits both the boxes of a ranking, which
// carry it, and boxes anywhere else, which do not.
void expect_box(const json &object, const WebBox &expected) {
  std::vector<std::string> keys = keys_of(object);
  keys.erase(std::remove(keys.begin(), keys.end(), "rank"), keys.end());
  EXPECT_EQ(keys, kBoxKeys);
  EXPECT_EQ(object["id"], expected.id);
  EXPECT_EQ(object["user"], expected.user);
  EXPECT_EQ(object["group"], expected.group);
  EXPECT_EQ(object["uptime"], expected.uptime);
  EXPECT_EQ(object["record"], expected.record);
  EXPECT_EQ(object["os"], expected.os);
  EXPECT_EQ(object["description"], expected.description);
  EXPECT_EQ(object["first_seen"], expected.first_seen);
  EXPECT_EQ(object["last_seen"], expected.last_seen);
  EXPECT_EQ(object["reporting"], expected.reporting);
}

TEST(JsonDocuments, Summary) {
  FrontPageData data;
  data.devices = 36, data.users = 30, data.groups = 2;
  // The second group has no boxes, and its two leaders are nullopt; below they are expected to
  // read back as JSON null.
  data.group_list = {{{1, "Fans"}, 20, box("a", 10, 20), box("b", 5, 30)},
                     {{2, "Quiet"}, 0, std::nullopt, std::nullopt}};
  json doc = json::parse(render_front_json(data));
  EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"devices", "group_list", "groups", "users"}));
  EXPECT_EQ(doc["devices"], 36);
  EXPECT_EQ(doc["users"], 30);
  EXPECT_EQ(doc["groups"], 2);
  ASSERT_EQ(doc["group_list"].size(), 2u);
  const json &fans = doc["group_list"][0];
  EXPECT_EQ(keys_of(fans), (std::vector<std::string>{"boxes", "description", "id", "record_leader", "uptime_leader"}));
  EXPECT_EQ(fans["id"], 1);
  EXPECT_EQ(fans["description"], "Fans");
  EXPECT_EQ(fans["boxes"], 20);
  expect_box(fans["uptime_leader"], data.group_list[0].uptime_leader.value());
  expect_box(fans["record_leader"], data.group_list[0].record_leader.value());
  EXPECT_TRUE(doc["group_list"][1]["uptime_leader"].is_null());
  EXPECT_TRUE(doc["group_list"][1]["record_leader"].is_null());
}

TEST(JsonDocuments, GroupRankingsCarryTheirRanks) {
  // The two rankings hold the same boxes in opposite orders, so each list must keep its own order,
  // with ranks counted within it.
  GroupPageData data{{3, "Group 3"}, 20, {box("a", 50, 50), box("b", 40, 90)}, {box("b", 40, 90), box("a", 50, 50)}};
  json doc = json::parse(render_group_json(data));
  EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"group", "limit", "record_ranking", "uptime_ranking"}));
  EXPECT_EQ(doc["group"], (json{{"id", 3}, {"description", "Group 3"}}));
  EXPECT_EQ(doc["limit"], 20);
  for (const char *list : {"uptime_ranking", "record_ranking"}) {
    const std::vector<WebBox> &expected =
        std::string(list) == "uptime_ranking" ? data.uptime_ranking : data.record_ranking;
    ASSERT_EQ(doc[list].size(), expected.size()) << list;
    for (size_t i = 0; i < expected.size(); ++i) {
      // The rank is the position counted from one: the box at index 0 carries rank 1.
      EXPECT_EQ(doc[list][i]["rank"], i + 1) << list;
      expect_box(doc[list][i], expected[i]);
    }
  }
}

TEST(JsonDocuments, UserBoxes) {
  // box_count is 102 while only two boxes are given, page 2 of 2: the document carries the counts
  // as given, not counted from the list.
  UserPageData data{"anna", {box("a", 1, 2), box("b", 3, 4)}, 102, {2, 2}};
  // One box not reporting, so that a false value must come through as well as a true one.
  data.boxes[1].reporting = false;
  json doc = json::parse(render_user_json(data));
  EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"box_count", "boxes", "page", "pages", "user"}));
  EXPECT_EQ(doc["user"], "anna");
  EXPECT_EQ(doc["box_count"], 102);
  EXPECT_EQ(doc["page"], 2);
  EXPECT_EQ(doc["pages"], 2);
  ASSERT_EQ(doc["boxes"].size(), 2u);
  expect_box(doc["boxes"][0], data.boxes[0]);
  expect_box(doc["boxes"][1], data.boxes[1]);
}

TEST(JsonDocuments, BoxWithItsBoots) {
  // boot_count 5 against two boots listed; the last member is left empty, and the document still
  // gives page 1.
  BoxPageData data{box("a", 600, 9000), "Fans", {{kNow - 20000, 9000, false}, {kNow - 600, 600, true}}, 5, {}};
  json doc = json::parse(render_box_json(data));
  EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"boot_count", "boots", "box", "group", "page", "pages"}));
  EXPECT_EQ(doc["page"], 1);
  expect_box(doc["box"], data.box);
  EXPECT_EQ(doc["group"], (json{{"id", 3}, {"description", "Fans"}}));
  EXPECT_EQ(doc["boot_count"], 5);
  EXPECT_EQ(doc["boots"], (json{{{"started", kNow - 20000}, {"length", 9000}, {"running", false}},
                                {{"started", kNow - 600}, {"length", 600}, {"running", true}}}));
}

TEST(JsonDocuments, UserListAndSearch) {
  // Compared as a whole document, so any extra key or a different page number fails.
  json list = json::parse(render_user_list_json({{"anna", "bert"}, 250, {3, 3}}));
  EXPECT_EQ(
      list,
      (json{{"user_count", 250}, {"page", 3}, {"pages", 3}, {"users", json{{{"name", "anna"}}, {{"name", "bert"}}}}}));
  // A query holding a double quote: the document parses only if it is escaped, and must read back
  // as the same text.
  SearchData data{"an\"n", {"anna"}, {box("a", 1, 2)}, false, true};
  json found = json::parse(render_search_json(data));
  EXPECT_EQ(keys_of(found), (std::vector<std::string>{"boxes", "more_boxes", "more_users", "query", "users"}));
  EXPECT_EQ(found["query"], "an\"n");
  EXPECT_EQ(found["users"], (json{{{"name", "anna"}}}));
  EXPECT_EQ(found["more_users"], false);
  EXPECT_EQ(found["more_boxes"], true);
  ASSERT_EQ(found["boxes"].size(), 1u);
  expect_box(found["boxes"][0], data.boxes[0]);
}

TEST(JsonDocuments, NotFound) {
  // Exactly these two keys and nothing more.
  EXPECT_EQ(json::parse(render_not_found_json("box x")), (json{{"error", "not found"}, {"what", "box x"}}));
}

}  // namespace
}  // namespace quintara
