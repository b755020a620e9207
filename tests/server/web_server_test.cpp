// The rankings on the web from a real server over loopback: boots made by
// falling uptimes, every path's JSON and page, hostile stored texts, and
// boots that survive a kill -9 of the server process.
#include "fleet/report_client.h"
#include "model/pages.h"
#include "protocol/report_fields.h"
#include "render/display_text.h"
#include "sample_reports.h"
#include "store/sqlite_handle.h"
#include "store/stats_store.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "test_server.h"
#include "xml_tree.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cctype>
#include <nlohmann/json.hpp>
#include <thread>

namespace quintara {
namespace {

using nlohmann::json;

// One reply split up for the checks: head runs from the status line through the CRLF that ends the
// last header field, which is the form header() searches.
struct Fetched {
  int status = 0;
  std::string content_type;
  std::string body;
  std::string head;  // the status line and header fields

  // A header field's value, its name in any case; "" when there is none.
  std::string header(const std::string &name) const {
    // Searching for CRLF, name, colon and space matches a field only at the start of its line, so
    // a name that ends another field's name or appears inside a value is not found; both copies
    // are lowercased, so the name's case does not matter.
    std::string lower_head = head, lower_name = "\r\n" + name + ": ";
    for (std::string *text : {&lower_head, &lower_name})
      for (char &c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Lowercasing keeps every length, so an offset found in the lowered copy is valid in head;
    // with a repeated field only the first one is returned.
    size_t at = lower_head.find(lower_name);
    if (at == std::string::npos) return "";
    size_t from = at + lower_name.size();
    // The value is cut from the original head, so its own case is kept, and it always ends at a
    // CRLF because head ends with one.
    return head.substr(from, head.find("\r\n", from) - from);
  }
};

// The method is free text, so the tests can send POST, DELETE and HEAD; Connection: close lets the
// whole reply be read until the server closes.
Fetched fetch(const HttpEndpoint &server, const std::string &target, const std::string &method = "GET") {
  HttpExchange exchange = http_exchange(
      server, method + " " + target + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n", ReadMode::WholeReply);
  // Adding 2 keeps the CRLF that ends the last field and drops the blank line after it.
  Fetched fetched{exchange.status, "", reply_body(exchange.reply),
                  exchange.reply.substr(0, exchange.reply.find("\r\n\r\n") + 2)};
  fetched.content_type = fetched.header("Content-Type");
  return fetched;
}

// Wrong status or content type are recorded without stopping the test; parsing with exceptions off
// returns a discarded value for a body that is not JSON.
json fetch_json(const HttpEndpoint &server, const std::string &target) {
  Fetched fetched = fetch(server, target);
  EXPECT_EQ(fetched.status, 200) << target << "\n" << fetched.body;
  EXPECT_EQ(fetched.content_type, "application/json") << target;
  return json::parse(fetched.body, nullptr, false);
}

// The public name of the user's only box.
std::string box_of(const HttpEndpoint &server, const std::string &user) {
  // Empty unless exactly one box is listed, so a caller's check on empty catches a missing user as
  // well as one with several boxes.
  json boxes = fetch_json(server, "/api/v1/users/" + user)["boxes"];
  return boxes.size() == 1 ? boxes[0]["id"].get<std::string>() : std::string();
}

TEST(WebServer, FallingUptimesMakeBootsOfTheirLengths) {
  TestServer server;
  const int64_t t0 = TestServer::kStartTime;
  // Each uptime smaller than the one before starts a boot; an equal one does not.
  const int64_t uptimes[] = {1000, 1600, 300, 900, 900, 100, 700};
  // Reports go out every 600 s from t0, so each boot starts at its report's time minus its uptime:
  // 300 at t0+1200 and 100 at t0+3000 start the second and third boots, and 900 repeated at
  // t0+1800 and t0+2400 keeps the second one going.
  for (int64_t uptime : uptimes) {
    ASSERT_EQ(report_status(server.endpoint(), sample_box("001A2B3C4D01", "anna", 3, uptime)), 200);
    server.advance(600);
  }
  std::string name = box_of(server.endpoint(), "anna");
  // The public name has 12 characters but must not contain the MAC's last four.
  ASSERT_EQ(name.size(), 12u);
  EXPECT_EQ(name.find("4D01"), std::string::npos);

  json box = fetch_json(server.endpoint(), "/api/v1/boxes/" + name);
  EXPECT_EQ(box["boot_count"], 3);
  // The record is the longest uptime ever reported, 1600, from the first boot.
  EXPECT_EQ(box["box"]["record"], 1600);
  EXPECT_EQ(box["boots"], (json{{{"started", t0 - 1000}, {"length", 1600}, {"running", false}},
                                {{"started", t0 + 1200 - 300}, {"length", 900}, {"running", false}},
                                {{"started", t0 + 3000 - 100}, {"length", 700}, {"running", true}}}));

  // The cached page follows the next report: a fourth boot.
  ASSERT_EQ(report_status(server.endpoint(), sample_box("001A2B3C4D01", "anna", 3, 50)), 200);
  // The uptime 50, reported at t0+4200, ends the third boot at its last known length of 700, and
  // the boot no longer counts as running.
  json after = fetch_json(server.endpoint(), "/api/v1/boxes/" + name);
  EXPECT_EQ(after["boot_count"], 4);
  EXPECT_EQ(after["boots"][2], (json{{"started", t0 + 3000 - 100}, {"length", 700}, {"running", false}}));

  // The page shows the same boots: one bar and one row each.
  Fetched page = fetch(server.endpoint(), "/boxes/" + name);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  auto html = parse_xml(page.body);
  ASSERT_TRUE(html) << page.body;
  size_t bars = 0;
  // Only rects that carry a title count as bars, so rects without one do not change the count.
  for (const XmlElement *rect : html->descendants("rect")) bars += rect->all("title").size();
  EXPECT_EQ(bars, 4u);
  EXPECT_EQ(html->descendants("tbody")[0]->all("tr").size(), 4u);
}

TEST(WebServer, EveryPathAnswersInItsShape) {
  TestServer server;
  ASSERT_EQ(report_status(server.endpoint(), sample_box("001A2B3C4D01", "anna", 3, 5000)), 200);
  ASSERT_EQ(report_status(server.endpoint(), sample_box("001A2B3C4D02", "bert", 3, 9000)), 200);
  std::string anna = box_of(server.endpoint(), "anna");

  // Both boxes are in group 3, and bert leads it because 9000 is more than 5000.
  json summary = fetch_json(server.endpoint(), "/api/v1/summary");
  EXPECT_EQ(summary["devices"], 2);
  EXPECT_EQ(summary["group_list"][0]["boxes"], 2);
  EXPECT_EQ(summary["group_list"][0]["uptime_leader"]["user"], "bert");
  json group = fetch_json(server.endpoint(), "/api/v1/groups/3?limit=500");
  // A limit above the largest allowed one is cut down to 100, not refused.
  EXPECT_EQ(group["limit"], 100);
  EXPECT_EQ(group["uptime_ranking"][1]["id"], anna);
  EXPECT_EQ(group["record_ranking"][0]["rank"], 1);
  EXPECT_EQ(fetch_json(server.endpoint(), "/api/v1/users/anna")["boxes"][0]["uptime"], 5000);
  EXPECT_EQ(fetch_json(server.endpoint(), "/api/v1/boxes/" + anna)["box"]["user"], "anna");

  // The stylesheet's address as the pages link it.
  auto front = parse_xml(fetch(server.endpoint(), "/").body);
  ASSERT_TRUE(front);
  std::string stylesheet = front->descendants("link")[0]->attribute("href");
  // rfind from position 0 tests that the href starts with the versioned path; the cases below
  // expect only this exact address to be kept for good, while the bare path and another version
  // get an hour.
  ASSERT_EQ(stylesheet.rfind("/style.css?v=", 0), 0u) << stylesheet;

  const char *html = "text/html; charset=utf-8";
  const char *css = "text/css; charset=utf-8";
  const char *kept_for_good = "public, max-age=31536000, immutable";
  const char *asked_again = "no-cache";  // kept, but revalidated by its ETag each time
  // One request and everything its reply must show, headers included, whatever its status.
  struct Case {
    std::string target, method;
    int status;
    const char *content_type;
    const char *cache_control;  // "" for none
    const char *json_error;     // the error's text in {"error","what"}, when the answer is one
  } cases[] = {
      {"/", "GET", 200, html, asked_again, nullptr},
      {"/groups/3?limit=20", "GET", 200, html, asked_again, nullptr},
      {"/users/anna", "GET", 200, html, asked_again, nullptr},
      {"/boxes/" + anna, "GET", 200, html, asked_again, nullptr},
      {stylesheet, "GET", 200, css, kept_for_good, nullptr},
      {"/style.css", "GET", 200, css, "public, max-age=3600", nullptr},
      {"/style.css?v=0123456789abcdef", "GET", 200, css, "public, max-age=3600", nullptr},
      {"/favicon.ico", "GET", 200, "image/x-icon", "public, max-age=604800", nullptr},
      {"/groups/4", "GET", 404, html, "", nullptr},
      {"/users/nobody", "GET", 404, html, "", nullptr},
      {"/", "POST", 405, "text/plain", "", nullptr},
      {"/api/v1/summary", "GET", 200, "application/json", asked_again, nullptr},
      {"/api/v1/boxes/001A2B3C4D01", "GET", 404, "application/json", "", "not found"},
      {"/api/v1/users/nobody", "GET", 404, "application/json", "", "not found"},
      {"/api/v1/groups/x", "GET", 400, "application/json", "", "bad request"},
      {"/api/v1/groups/99999999999", "GET", 400, "application/json", "", "bad request"},
      {"/api/v1/", "GET", 404, "application/json", "", "not found"},
      {"/api/v1", "GET", 404, "application/json", "", "not found"},
      {"/api/v1/summary/more", "GET", 404, "application/json", "", "not found"},
      {"/api/v1/summary", "POST", 405, "application/json", "", "method not allowed"},
      {"/api/v1/groups/3", "DELETE", 405, "application/json", "", "method not allowed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    Fetched fetched = fetch(server.endpoint(), c.target, c.method);
    EXPECT_EQ(fetched.status, c.status);
    EXPECT_EQ(fetched.content_type, c.content_type);
    EXPECT_EQ(fetched.header("Cache-Control"), c.cache_control);
    // Every answer, errors and 405 included, must carry nosniff and the same
    // Content-Security-Policy.
    EXPECT_EQ(fetched.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(fetched.header("Content-Security-Policy"),
              "default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'; form-action 'self'; "
              "frame-ancestors 'none'; connect-src 'self'");
    // A 405 names the methods the paths do serve.
    if (c.status == 405) {
      EXPECT_EQ(fetched.header("Allow"), "GET, HEAD");
    }
    // HTML answers, error pages included, must parse as XML.
    if (c.content_type == std::string(html)) {
      EXPECT_TRUE(parse_xml(fetched.body));
    }
    // A JSON error has exactly two members: error with its fixed text and what with any string.
    if (c.json_error) {
      json error = json::parse(fetched.body, nullptr, false);
      ASSERT_TRUE(error.is_object()) << fetched.body;
      EXPECT_EQ(error.size(), 2u) << fetched.body;
      EXPECT_EQ(error["error"], c.json_error);
      EXPECT_TRUE(error["what"].is_string()) << fetched.body;
    }
  }
  // The icon is an ICO file: reserved 0, type 1 (icon), one picture of 32 x 32.
  EXPECT_EQ(fetch(server.endpoint(), "/favicon.ico").body.substr(0, 8), std::string("\0\0\1\0\1\0\x20\x20", 8));
  // HEAD: the same status, no body, nothing stored.
  EXPECT_EQ(fetch(server.endpoint(), "/users/anna", "HEAD").body, "");
  EXPECT_EQ(fetch(server.endpoint(), "/users/anna", "HEAD").status, 200);
}

TEST(WebServer, HostileStoredTextsAreEscapedInPagesAndJson) {
  TestServer server;
  // Markup characters, quotes, control bytes and bytes that are not valid UTF-8, all stored as the
  // description and OS of a user whose own name holds markup.
  const std::string hostile = "<b>\"q\"&'x' \x01\x1b[2J \xFF\xC3";
  BoxReport report = sample_box("001A2B3C4D01", "eve<script>&\"", 3, 4000);
  report.description = hostile;
  report.os = hostile;
  ASSERT_EQ(report_status(server.endpoint(), report), 200) << "the report protocol carries these bytes";
  // display_text gives the form these bytes must show in, in JSON and in pages alike, so both are
  // compared with it and not with the raw bytes.
  std::string shown = display_text(hostile);

  // The user's name is percent-encoded to fit in the path.
  json user = fetch_json(server.endpoint(), "/api/v1/users/eve%3Cscript%3E%26%22");
  ASSERT_EQ(user["boxes"].size(), 1u);
  EXPECT_EQ(user["user"], report.user);
  EXPECT_EQ(user["boxes"][0]["description"], shown);
  EXPECT_EQ(user["boxes"][0]["os"], shown);
  std::string name = user["boxes"][0]["id"];
  for (const std::string &target :
       std::vector<std::string>{"/api/v1/summary", "/api/v1/groups/3", "/api/v1/boxes/" + name}) {
    Fetched fetched = fetch(server.endpoint(), target);
    // No JSON answer may hold a raw <, > or &, not even inside a string, so these characters can
    // reach it only in escaped form.
    EXPECT_EQ(fetched.body.find_first_of("<>&"), std::string::npos) << fetched.body;
    EXPECT_FALSE(json::parse(fetched.body, nullptr, false).is_discarded()) << target;
  }
  for (const std::string &target :
       std::vector<std::string>{"/", "/groups/3", "/users/eve%3Cscript%3E%26%22", "/boxes/" + name}) {
    Fetched fetched = fetch(server.endpoint(), target);
    auto html = parse_xml(fetched.body);
    ASSERT_TRUE(html) << fetched.body;
    // Neither script nor b may appear as an element: the stored markup must land as text, where
    // deep_text finds it whole.
    EXPECT_TRUE(html->descendants("script").empty());
    EXPECT_TRUE(html->descendants("b").empty());
    EXPECT_NE(html->deep_text.find(report.user), std::string::npos) << target;
    // The description is looked for on every page except the front page.
    if (target != "/") {
      EXPECT_NE(html->deep_text.find(shown), std::string::npos) << target;
    }
  }
}

// The href of the front page's link whose text is the user's name.
std::string user_link_on_front_page(const HttpEndpoint &server, const std::string &user) {
  Fetched front = fetch(server, "/");
  std::unique_ptr<XmlElement> page = parse_xml(front.body);
  // Empty when the page does not parse or no link matches.
  if (!page) return std::string();
  for (const XmlElement *link : page->descendants("a"))
    if (link->deep_text == user && link->attribute("href").find("users/") != std::string::npos)
      return link->attribute("href");
  return std::string();
}

TEST(WebServer, UsersNamedWithDotsAreReachedByTheirLinks) {
  TestServer server;
  // Dot segments are removed when a URL path is resolved, so the test follows the href each page
  // gives instead of building the path itself.
  const std::string names[] = {".", "..", "..."};
  int32_t group = 20;
  for (const std::string &name : names) {  // each leads a group of its own, so the front page links it
    ++group;
    // The group number also ends the MAC, so each box is distinct: groups 21, 22 and 23.
    ASSERT_EQ(report_status(server.endpoint(), sample_box("001A2B3C4E" + std::to_string(group), name, group)), 200);
  }
  for (const std::string &name : names) {
    std::string href = user_link_on_front_page(server.endpoint(), name);
    ASSERT_FALSE(href.empty()) << name;
    Fetched page = fetch(server.endpoint(), href);
    ASSERT_EQ(page.status, 200) << href;
    std::unique_ptr<XmlElement> html = parse_xml(page.body);
    ASSERT_TRUE(html) << page.body;
    EXPECT_EQ(html->descendants("h1").at(0)->deep_text, "Boxes of " + name) << href;
    // The page's own link to its JSON leads there too.
    std::string json_href;
    // If several links lead to the JSON, the last one is followed.
    for (const XmlElement *link : html->descendants("a"))
      if (link->attribute("href").rfind("/api/v1/users/", 0) == 0) json_href = link->attribute("href");
    json user = fetch_json(server.endpoint(), json_href);
    EXPECT_EQ(user["user"], name) << json_href;
    EXPECT_EQ(user["boxes"].size(), 1u) << json_href;
  }
}

TEST(WebServer, KillNineLosesNoAcknowledgedBoot) {
  kit::ScratchDir dir;
  // Boots of 1800 s played in a moment, from this host: the tools' options.
  kit::ChildOptions command = server_command(dir.file("stats.db"), kit::fleetServerOptions());
  constexpr int kBoxes = 40;
  constexpr int kThreads = 4;
  constexpr int kBootLength = 3;  // reports per boot: uptimes 600, 1200, 1800, then 600 again
  // Both arrays start at zero; for each box, sent is set before a report goes out and acknowledged
  // only after a 200, both counting reports from 1, so acknowledged never exceeds sent.
  std::atomic<int> acknowledged[kBoxes] = {};
  std::atomic<int> sent[kBoxes] = {};
  auto mac = [](int box) { return "00AA00BB" + std::to_string(1000 + box); };
  auto user = [](int box) { return "crash" + std::to_string(box); };

  {
    kit::ServerProcess process(command);
    const HttpEndpoint endpoint = endpoint_of(process);
    std::atomic<bool> going{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // Thread t owns boxes t, t+kThreads and so on, so each box's reports come from one thread
        // in order; the uptime follows round: 600, 1200, 1800, then 600 again.
        for (int round = 0; going; ++round)
          for (int box = t; box < kBoxes && going; box += kThreads) {
            sent[box] = round + 1;
            BoxReport report = sample_box(mac(box), user(box), 3, 600 * (round % kBootLength + 1));
            if (report_status(endpoint, report) == 200) acknowledged[box] = round + 1;
          }
      });
    // The server is killed while requests may be in flight, and going turns false only afterwards,
    // so some reports fail and a report may be stored without its 200 arriving.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    process.stop(SIGKILL);
    going = false;
    for (std::thread &thread : threads) thread.join();
  }

  // A new process on the same database must show what the killed one acknowledged.
  kit::ServerProcess again(command);
  const HttpEndpoint endpoint = endpoint_of(again);
  // A box's k-th report (from 0) starts a boot when k is a multiple of
  // kBootLength above 0; every ended boot reported 1800 last.
  auto ended_boots = [](int reports) { return reports == 0 ? 0 : (reports - 1) / kBootLength; };
  int checked = 0;
  for (int box = 0; box < kBoxes; ++box) {
    if (acknowledged[box] == 0) continue;
    std::string name = box_of(endpoint, user(box));
    ASSERT_FALSE(name.empty()) << user(box);
    json page = fetch_json(endpoint, "/api/v1/boxes/" + name);
    // boot_count includes the running boot, so one less gives the ended ones.
    int ended = page["boot_count"].get<int>() - 1;
    // Every boot ended by an acknowledged report must be kept, but no more may be ended than the
    // sent reports allow, since a report sent without its 200 may still have been stored.
    EXPECT_GE(ended, ended_boots(acknowledged[box])) << user(box);
    EXPECT_LE(ended, ended_boots(sent[box])) << user(box);
    // Each boot before the last one went through all three reports, so it must have ended at 1800.
    for (size_t i = 0; i + 1 < page["boots"].size(); ++i) EXPECT_EQ(page["boots"][i]["length"], 1800) << user(box);
    checked += ended_boots(acknowledged[box]) > 0;
  }
  // The run must have acknowledged at least one ended boot for more than half the boxes, or too
  // little was checked.
  EXPECT_GT(checked, kBoxes / 2) << "too few acknowledged reboots to judge";
}

TEST(WebServer, AnOlderDatabaseGetsNamesBootsAndGroupSizes) {
  kit::ScratchDir dir;
  const std::string database = dir.file("old.db");
  {
    // The tables as the server kept them before the web.
    SqliteConnection db(database);
    // Only the columns of the old tables, so opening the store has to add everything the web pages
    // read.
    db.execute(
        "CREATE TABLE users(name TEXT PRIMARY KEY NOT NULL, password_hash TEXT NOT NULL, registered INTEGER NOT NULL);"
        "CREATE TABLE groups(id INTEGER PRIMARY KEY, description TEXT NOT NULL);"
        "INSERT INTO groups VALUES(4, 'Group 4');"
        "CREATE TABLE boxes(mac TEXT PRIMARY KEY NOT NULL, user_name TEXT NOT NULL, group_id INTEGER NOT NULL, "
        "uptime INTEGER NOT NULL, record INTEGER NOT NULL, os TEXT NOT NULL, description TEXT NOT NULL, "
        "reboots INTEGER NOT NULL, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL);"
        "INSERT INTO boxes VALUES('001A2B3C4E10', 'ada', 4, 100, 900, 'Linux-2.6.9', 'attic', 0, 1, 5000),"
        "('001A2B3C4E11', 'ada', 4, 300, 300, 'Linux-2.6.9', 'cellar', 0, 1, 4000);");
  }
  StatsStore store(database);
  // After opening, group 4 counts both boxes, each box has its own public id, and attic has one
  // running boot.
  EXPECT_EQ(store.front_page(0).group_list.at(0).boxes, 2);
  std::optional<UserPageData> ada = store.user_page("ada", 0);
  ASSERT_TRUE(ada);
  ASSERT_EQ(ada->boxes.size(), 2u);
  EXPECT_NE(ada->boxes[0].id, ada->boxes[1].id);
  std::optional<BoxPageData> attic = store.box_page(ada->boxes[0].id, 0);
  ASSERT_TRUE(attic);
  EXPECT_EQ(attic->box.description, "attic");
  EXPECT_EQ(attic->boot_count, 1);
  ASSERT_EQ(attic->boots.size(), 1u);
  // That boot is dated from the last report: last_seen 5000 minus uptime 100.
  EXPECT_EQ(attic->boots[0].started, 5000 - 100);

  // Its next report, a smaller uptime, ends the boot the old server knew of.
  BoxReport report = sample_box("001A2B3C4E10", "ada", 3, 50);
  // sample_box builds the report for group 3; it is moved to 4, the group the box has in the old
  // table.
  report.group = 4;
  store.record_report(report, 6000);
  attic = store.box_page(ada->boxes[0].id, 0);
  ASSERT_EQ(attic->boots.size(), 2u);
  // Uptime 50 at 6000 ends the old boot at 100, its uptime when last seen, and starts a new one at
  // 6000 - 50 = 5950.
  EXPECT_EQ(attic->boots[0].started, 4900);
  EXPECT_EQ(attic->boots[0].length, 100);
  EXPECT_EQ(attic->boots[1].started, 6000 - 50);
}

}  // namespace
}  // namespace quintara
