// The search, the list of users and the pages of long lists on a real server
// over loopback: what a text finds (and what it must not), the bounds, the
// pages past the first, and an index that follows every change of the rows.
#include "protocol/web_paths.h"
#include "sample_reports.h"
#include "store/sqlite_handle.h"
#include "store/stats_store.h"
#include "support/scratch_dir.h"
#include "test_server.h"
#include "xml_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

namespace quintara {
namespace {

using nlohmann::json;

struct Fetched {
  int status = 0;
  std::string body;
};

Fetched fetch(const HttpEndpoint &server, const std::string &target) {
  HttpExchange exchange = http_exchange(
      server, "GET " + target + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n", ReadMode::WholeReply);
  return {exchange.status, reply_body(exchange.reply)};
}

json fetch_json(const HttpEndpoint &server, const std::string &target, int status = 200) {
  Fetched fetched = fetch(server, target);
  EXPECT_EQ(fetched.status, status) << target << "\n" << fetched.body;
  return json::parse(fetched.body, nullptr, false);
}

// Stores the reports in one transaction, each ten minutes after the one
// before, and sets the server's clock to the last one.
void store_reports(TestServer &server, const std::vector<BoxReport> &reports) {
  std::vector<TimedReport> timed;
  int64_t now = TestServer::kStartTime;
  for (const BoxReport &report : reports) timed.push_back({report, now += 600, std::string()});
  server.set_now(now);
  for (const ReportResult &result : server.store().record_reports(timed))
    ASSERT_EQ(result.outcome, ReportOutcome::Stored);
}

BoxReport described(const std::string &mac, const std::string &user, const std::string &description) {
  BoxReport box = sample_box(mac, user, 2, 5000);
  box.description = description;
  return box;
}

std::vector<std::string> names_of(const json &list, const char *key) {
  std::vector<std::string> names;
  for (const json &entry : list) names.push_back(entry[key].get<std::string>());
  return names;
}

void hide(TestServer &server, const std::string &user) {
  SqliteConnection db(server.database());
  SqliteStatement hide(db, "UPDATE users SET hidden = 1 WHERE name = ?1");
  hide.bind(1, user).step();
}

// "Яромир" and "Гостиная" (living room), and the same words in other cases.
const std::string kCyrillicName = "\xD0\xAF\xD1\x80\xD0\xBE\xD0\xBC\xD0\xB8\xD1\x80";
const std::string kCyrillicLower = "\xD1\x8F\xD1\x80\xD0\xBE\xD0\xBC";  // "яром"
const std::string kCyrillicRoom = "\xD0\x93\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8\xD0\xBD\xD0\xB0\xD1\x8F";
const std::string kCyrillicRoomUpper = "\xD0\x93\xD0\x9E\xD0\xA1\xD0\xA2\xD0\x98\xD0\x9D";  // "ГОСТИН"

TEST(WebSearch, FindsUsersAndBoxesByAnyPartInAnyCase) {
  TestServer server;
  store_reports(
      server,
      {described("0209340A7E01", "Annabel", "Living room Zelvin Z40"),
       described("0209340A7E02", "joanna", "Attic 50% \"rack\" *two*"),
       described("0209340A7E03", kCyrillicName, kCyrillicRoom), described("0209340A7E04", "hidey", "Annex cellar"),
       described("0209340A7E05", "carl", "Kitchen_unit"), described("0209340A7E06", "dora", "KitchenXunit")});
  hide(server, "hidey");

  struct Case {
    std::string text;
    std::vector<std::string> users;  // in the order shown
    std::set<std::string> boxes;     // descriptions
  } cases[] = {
      {"ann", {"Annabel", "joanna"}, {}},
      {"ANNA", {"Annabel", "joanna"}, {}},  // the name that starts with it first
      {"oann", {"joanna"}, {}},
      {"ving ro", {}, {"Living room Zelvin Z40"}},
      {"zELVIN z4", {}, {"Living room Zelvin Z40"}},
      {kCyrillicLower, {kCyrillicName}, {}},
      {kCyrillicRoomUpper, {}, {kCyrillicRoom}},
      {"hidey", {}, {}},
      {"cellar", {}, {}},
      {"50% \"rack\"", {}, {"Attic 50% \"rack\" *two*"}},
      {"*two*", {}, {"Attic 50% \"rack\" *two*"}},
      {"n_u", {}, {"Kitchen_unit"}},  // '_' is itself, not any character
      {"kitchen", {}, {"Kitchen_unit", "KitchenXunit"}},
      {"ann\" OR \"zel", {}, {}},  // the query language stays out
      {"NEAR(ann zel)", {}, {}},
      {"zel*", {}, {}},
      {"^liv", {}, {}},
      {"  Zelvin  ", {}, {"Living room Zelvin Z40"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("search for " + c.text);
    json found = fetch_json(server.endpoint(), search_path(c.text, WebFormat::Json));
    ASSERT_TRUE(found.is_object());
    EXPECT_EQ(names_of(found["users"], "name"), c.users);
    std::vector<std::string> boxes = names_of(found["boxes"], "description");
    EXPECT_EQ(std::set<std::string>(boxes.begin(), boxes.end()), c.boxes);
    EXPECT_EQ(found["more_users"], false);
    EXPECT_EQ(found["more_boxes"], false);
    Fetched page = fetch(server.endpoint(), search_path(c.text, WebFormat::Html));
    EXPECT_EQ(page.status, 200);
    std::unique_ptr<XmlElement> html = parse_xml(page.body);
    ASSERT_TRUE(html) << page.body;
    EXPECT_EQ(html->descendants("section")[0]->descendants("li").size(), c.users.size());
    EXPECT_EQ(html->descendants("form")[0]->descendants("input")[0]->attribute("value").empty(), false);
  }

  // Too short, nothing at all or too long: a page that says so, an error as
  // JSON, and no search.
  for (const std::string &text :
       {std::string("an"), kCyrillicLower.substr(0, 4), std::string(), std::string(kMaxSearchBytes + 1, 'a')}) {
    SCOPED_TRACE("refused " + text);
    json error = fetch_json(server.endpoint(), search_path(text, WebFormat::Json), 400);
    EXPECT_EQ(error["error"], "bad request");
    Fetched page = fetch(server.endpoint(), search_path(text, WebFormat::Html));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find(text.empty()      ? "Type a part"
                             : text.size() > 4 ? "too long"
                                               : "at least 3"),
              std::string::npos)
        << page.body;
    EXPECT_EQ(page.body.find("<section>"), std::string::npos);
  }
  EXPECT_EQ(fetch(server.endpoint(), "/search").status, 200) << "the search form alone";
}

// Each list stops at its bound and says so; the user named exactly as the
// text (in the same case) still comes first, however many others match.
TEST(WebSearch, ResultsStopAtTheirBound) {
  TestServer server;
  std::vector<BoxReport> reports;
  for (int i = 0; i < kMaxSearchResults + 10; ++i) {
    std::string number = std::to_string(100 + i);
    reports.push_back(described("0209340A" + number + "0", "fanclub" + number, "Fan box " + number));
  }
  reports.push_back(described("0209340A9990", "fan", "the last one"));
  store_reports(server, reports);

  json found = fetch_json(server.endpoint(), search_path("fan", WebFormat::Json));
  ASSERT_EQ(found["users"].size(), size_t(kMaxSearchResults));
  EXPECT_EQ(found["users"][0]["name"], "fan");
  EXPECT_EQ(found["more_users"], true);
  EXPECT_EQ(found["boxes"].size(), size_t(kMaxSearchResults));
  EXPECT_EQ(found["more_boxes"], true);
  std::string page = fetch(server.endpoint(), search_path("FAN", WebFormat::Html)).body;
  EXPECT_NE(page.find("<a href=\"/users/fanclub100\">"), std::string::npos) << "the same, in any case";
  EXPECT_NE(page.find("More than " + std::to_string(kMaxSearchResults) + " users match"), std::string::npos);
  EXPECT_NE(page.find("More than " + std::to_string(kMaxSearchResults) + " boxes match"), std::string::npos);
}

TEST(WebSearch, UsersBoxesAndBootsComeInPages) {
  TestServer server;
  std::vector<BoxReport> reports;
  std::vector<std::string> users;
  for (int i = 0; i < kUsersPerPage + 40; ++i) {
    users.push_back("user" + std::to_string(1000 + i * 7 % 1000));
    reports.push_back(sample_box("02093" + std::to_string(1000000 + i), users.back(), 2, 5000));
  }
  // One user with more boxes than a page shows.
  for (int i = 0; i < kMaxBoxesOfUser + 5; ++i)
    reports.push_back(sample_box("02094" + std::to_string(1000000 + i), "many", 2, 5000));
  users.push_back("many");
  // One box that starts again at every second report: more boots than a
  // page shows.
  for (int i = 0; i < 2 * (kMaxBootsShown + 20) - 1; ++i)
    reports.push_back(sample_box("0209500A0001", "rebooter", 2, i % 2 == 0 ? 200 : 100));
  users.push_back("rebooter");
  std::sort(users.begin(), users.end());
  store_reports(server, reports);

  // The list of users: by name, page after page, and nothing past the last.
  json first = fetch_json(server.endpoint(), user_list_path(1, WebFormat::Json));
  EXPECT_EQ(first["user_count"], users.size());
  EXPECT_EQ(first["pages"], 2);
  json second = fetch_json(server.endpoint(), user_list_path(2, WebFormat::Json));
  std::vector<std::string> listed = names_of(first["users"], "name"), rest = names_of(second["users"], "name");
  EXPECT_EQ(listed.size(), size_t(kUsersPerPage));
  listed.insert(listed.end(), rest.begin(), rest.end());
  EXPECT_EQ(listed, users);
  for (const std::string &past : {user_list_path(3, WebFormat::Json), std::string("/api/v1/users/?page=0")})
    EXPECT_EQ(fetch_json(server.endpoint(), past, 404)["error"], "not found") << past;
  EXPECT_EQ(fetch(server.endpoint(), user_list_path(3, WebFormat::Html)).status, 404);
  std::unique_ptr<XmlElement> page = parse_xml(fetch(server.endpoint(), user_list_path(2, WebFormat::Html)).body);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->descendants("nav")[0]->descendants("a")[0]->attribute("href"), "/users/");

  // A user's boxes past the first page, none shown twice.
  json boxes = fetch_json(server.endpoint(), user_path("many", WebFormat::Json));
  EXPECT_EQ(boxes["box_count"], kMaxBoxesOfUser + 5);
  EXPECT_EQ(boxes["pages"], 2);
  json more = fetch_json(server.endpoint(), user_path("many", WebFormat::Json, 2));
  std::vector<std::string> ids = names_of(boxes["boxes"], "id"), later = names_of(more["boxes"], "id");
  EXPECT_EQ(ids.size(), size_t(kMaxBoxesOfUser));
  EXPECT_EQ(later.size(), 5u);
  ids.insert(ids.end(), later.begin(), later.end());
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), size_t(kMaxBoxesOfUser + 5));
  EXPECT_EQ(fetch(server.endpoint(), user_path("many", WebFormat::Html, 3)).status, 404);
  page = parse_xml(fetch(server.endpoint(), user_path("many", WebFormat::Html)).body);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->descendants("nav")[0]->descendants("a")[0]->attribute("href"), "/users/many?page=2");

  // A box's boots: the latest with the running one first, then the ones before.
  std::string box = fetch_json(server.endpoint(), user_path("rebooter", WebFormat::Json))["boxes"][0]["id"];
  json latest = fetch_json(server.endpoint(), box_path(box, WebFormat::Json));
  json earlier = fetch_json(server.endpoint(), box_path(box, WebFormat::Json, 2));
  EXPECT_EQ(latest["boot_count"], kMaxBootsShown + 20);
  EXPECT_EQ(latest["pages"], 2);
  ASSERT_EQ(latest["boots"].size(), size_t(kMaxBootsShown));
  ASSERT_EQ(earlier["boots"].size(), 20u);
  EXPECT_EQ(latest["boots"].back()["running"], true);
  EXPECT_EQ(earlier["boots"].back()["running"], false);
  EXPECT_LT(earlier["boots"].back()["started"], latest["boots"].front()["started"]);
  EXPECT_EQ(fetch(server.endpoint(), box_path(box, WebFormat::Html, 3)).status, 404);
  EXPECT_EQ(fetch(server.endpoint(), box_path(box, WebFormat::Html, 2)).status, 200);
}

// New and changed descriptions, an operator's description over a box's own,
// renames and deletions all reach the index.
TEST(WebSearch, TheIndexFollowsEveryChange) {
  kit::ScratchDir dir;
  const std::string database = dir.file("stats.db");
  auto found = [](StatsStore &store, const std::string &text) {
    SearchData data = store.search(text, kMaxSearchResults, 0);
    std::vector<std::string> names = data.users;
    for (const WebBox &box : data.boxes) names.push_back(box.description);
    return names;
  };
  StatsStore store(database);
  ASSERT_EQ(store.record_report(described("0209340A7E01", "Wilhelmina", "Workshop bench"), 1000).outcome,
            ReportOutcome::Stored);
  ASSERT_EQ(store.record_report(described("0209340A7E01", "Wilhelmina", "Garden shed"), 1600).outcome,
            ReportOutcome::Stored);
  EXPECT_EQ(found(store, "bench"), std::vector<std::string>{});
  EXPECT_EQ(found(store, "shed"), std::vector<std::string>{"Garden shed"});
  // An ordinary report carries the description it had: the index is not
  // written at all (no segment, no statistics), not even deleted and added again.
  auto index_state = [&] {
    SqliteConnection db(database);
    SqliteStatement blocks(
        db, "SELECT count(*), max(id), total(length(block)), group_concat(hex(block)) FROM box_search_data");
    blocks.step();
    std::string state =
        std::to_string(blocks.integer(0)) + " " + std::to_string(blocks.integer(1)) + " " + blocks.text(3);
    blocks.reset();
    return state;
  };
  const std::string before = index_state();
  for (int64_t at : {2200, 2800})
    ASSERT_EQ(store.record_report(described("0209340A7E01", "Wilhelmina", "Garden shed"), at).outcome,
              ReportOutcome::Stored);
  EXPECT_EQ(index_state(), before);
  {
    SqliteConnection db(database);
    db.execute("UPDATE boxes SET shown_description = 'Quiet corner'");
    db.execute("UPDATE users SET name = 'Mina' WHERE name = 'Wilhelmina'");
    db.execute("UPDATE boxes SET user_name = 'Mina'");
    db.execute("INSERT INTO users(name, password_hash, registered) VALUES('Leftover', '', 1)");
    db.execute("DELETE FROM users WHERE name = 'Leftover'");
  }
  EXPECT_EQ(found(store, "shed"), std::vector<std::string>{}) << "the operator's description is the one shown";
  EXPECT_EQ(found(store, "quiet"), std::vector<std::string>{"Quiet corner"});
  EXPECT_EQ(found(store, "wilhelm"), std::vector<std::string>{});
  EXPECT_EQ(found(store, "mina"), std::vector<std::string>{"Mina"});
  EXPECT_EQ(found(store, "leftover"), std::vector<std::string>{});
  ASSERT_EQ(store.record_report(described("0209340A7E02", "Otto", "Second bench"), 3400).outcome,
            ReportOutcome::Stored);
  EXPECT_EQ(found(store, "BENCH"), std::vector<std::string>{"Second bench"});
  {
    SqliteConnection db(database);
    db.execute("DELETE FROM boxes WHERE description = 'Second bench'");
  }
  EXPECT_EQ(found(store, "bench"), std::vector<std::string>{});
}

// A database of a server before the search gets its index, from its rows,
// at the next start.
TEST(WebSearch, AnOlderDatabaseGetsItsIndex) {
  kit::ScratchDir dir;
  const std::string database = dir.file("stats.db");
  {
    StatsStore store(database);
    ASSERT_EQ(store.record_report(described("0209340A7E01", "Wilhelmina", "Garden shed"), 1000).outcome,
              ReportOutcome::Stored);
  }
  {
    SqliteConnection db(database);
    for (const char *trigger : {"user_search_added", "user_search_removed", "user_search_renamed", "box_search_added",
                                "box_search_removed", "box_search_described"})
      db.execute((std::string("DROP TRIGGER ") + trigger).c_str());
    db.execute("DROP TABLE user_search");
    db.execute("DROP TABLE box_search");
  }
  StatsStore store(database);
  SearchData found = store.search("helm", kMaxSearchResults, 0);
  EXPECT_EQ(found.users, std::vector<std::string>{"Wilhelmina"});
  found = store.search("den sh", kMaxSearchResults, 0);
  ASSERT_EQ(found.boxes.size(), 1u);
  EXPECT_EQ(found.boxes[0].description, "Garden shed");
}

}  // namespace
}  // namespace quintara
