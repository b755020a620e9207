// The statistics server over loopback: reports in the boxes' protocol,
// refusals, the record across reboots, and the documents the viewer reads.
#include "fleet/fleet.h"
#include "fleet/report_client.h"
#include "protocol/base64.h"
#include "protocol/report_fields.h"
#include "sample_reports.h"
#include "test_server.h"
#include "xml_tree.h"

#include <gtest/gtest.h>

namespace quintara {
namespace {

// Requests the viewer's document with the whole reply read, and records a failure naming the query
// if the status is not 200 or the body does not parse. On a parse failure it returns null, so
// every caller does ASSERT_TRUE on the result before dereferencing it.
std::unique_ptr<XmlElement> fetch_document(TestServer &server, const std::string &query) {
  HttpExchange exchange = http_get(server.endpoint(), "/getXML.php?" + query, ReadMode::WholeReply);
  EXPECT_EQ(exchange.status, 200) << query;
  std::unique_ptr<XmlElement> root = parse_xml(reply_body(exchange.reply));
  EXPECT_TRUE(root) << query << "\n" << exchange.reply;
  return root;
}

// Collects the "user" child text of each element named `list`, in the order the document gives
// them, so comparing the vector checks both membership and ranking order.
std::vector<std::string> users_of(const XmlElement &root, const char *list) {
  std::vector<std::string> users;
  for (const XmlElement *entry : root.all(list)) users.push_back(entry->child_text("user"));
  return users;
}

TEST(StatsServer, StoresAGoodReportAndRanksIt) {
  TestServer server;
  HttpExchange first = send_report(server.endpoint(), sample_box("001A2B3C4D01", "anna", 3, 5000));
  HttpExchange second = send_report(server.endpoint(), sample_box("001A2B3C4D02", "bert", 3, 9000));

  // The whole reply arrives in the one receive a box makes.
  ASSERT_EQ(first.status, 200) << first.reply;
  // The 512-byte bound, the chunked encoding and the final zero-length chunk checked below are
  // what let one receive hold the complete reply.
  EXPECT_LT(first.reply.size(), 512u);
  EXPECT_NE(first.reply.find("Transfer-Encoding: chunked"), std::string::npos);
  // An uptime of 5000 s is 1 h 23 min 20 s, and the text shows it truncated to whole minutes. On a
  // box's first report the record equals the uptime.
  EXPECT_EQ(first_chunk_text(first.reply), "stored: uptime 0d 01h 23m, record 0d 01h 23m");
  EXPECT_EQ(first.reply.substr(first.reply.size() - 5), "0\r\n\r\n");
  ASSERT_EQ(second.status, 200);

  auto root = fetch_document(server, "group=3&limit=10");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->all("db").size(), 1u);
  const XmlElement &db = *root->all("db")[0];
  // Two MACs under two user names in one group give totals of 2, 2 and 1.
  EXPECT_EQ(db.child_text("devices"), "2");
  EXPECT_EQ(db.child_text("users"), "2");
  EXPECT_EQ(db.child_text("groups"), "1");
  ASSERT_EQ(db.all("list-g").size(), 1u);
  EXPECT_EQ(db.all("list-g")[0]->child_text("id"), "3");
  // No description was set for group 3 with describe_group, and the document shows "Group 3" for
  // it.
  EXPECT_EQ(db.all("list-g")[0]->child_text("desc"), "Group 3");

  // Both rankings put bert (9000 s) before anna (5000 s), because each sorts by its own value from
  // high to low.
  EXPECT_EQ(users_of(*root, "list-a"), (std::vector<std::string>{"bert", "anna"}));
  EXPECT_EQ(users_of(*root, "list-b"), (std::vector<std::string>{"bert", "anna"}));
  const XmlElement &top = *root->all("list-a")[0];
  EXPECT_EQ(top.child_text("uptime"), "9000");
  EXPECT_EQ(top.child_text("record"), "9000");
  EXPECT_EQ(top.child_text("os"), "Linux-2.6.9");
  EXPECT_EQ(top.child_text("des"), "box 4D02");
  EXPECT_EQ(top.child_text("group"), "3");
}

TEST(StatsServer, KeepsBase64PlusAndSlashAsSent) {
  TestServer server;
  // Pick the alignment at which the description encodes to "+" and "/".
  for (int pad = 0; pad < 3; ++pad) {
    BoxReport report = sample_box("001A2B3C4D03", "carl", 1, 100);
    report.description = std::string(static_cast<size_t>(pad), 'x') + "~~~???";
    std::string target = box_target(report);
    // The search for '/' starts after the '?', because the path before the query already contains
    // slashes.
    if (target.find('+') == std::string::npos || target.find('/', 1 + target.find('?')) == std::string::npos) continue;
    ASSERT_EQ(report_status(server.endpoint(), report), 200);
    auto root = fetch_document(server, "group=1");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->all("list-a").size(), 1u);
    // A stored description equal to the sent bytes shows that '+' was not read as a space and '/'
    // was not dropped.
    EXPECT_EQ(root->all("list-a")[0]->child_text("des"), report.description);
    return;
  }
  FAIL() << "no description encoded to '+' and '/'";
}

TEST(StatsServer, RefusesBadRequestsWithAStatusAndAReason) {
  TestServer server;
  // This accepted report gives dora a stored password, which the wrong_password case then
  // contradicts.
  ASSERT_EQ(report_status(server.endpoint(), sample_box("001A2B3C4D04", "dora", 2, 700)), 200);

  BoxReport wrong_password = sample_box("001A2B3C4D05", "dora", 2, 800);
  wrong_password.password = "guessed";
  BoxReport bad_key = sample_box("001A2B3C4D06", "emil", 2, 900);
  struct Case {
    const char *what;
    std::string target;
    int status;
  } cases[] = {
      {"not Base64", "/data/morvo_in.pl?bWFj!ZZ=", 400},
      {"no query", "/data/morvo_in.pl", 400},
      {"fields missing", report_target("mac=001A2B3C4D07&user=x"), 400},
      {"bad check key", report_target(compose_report_query(bad_key, "0BADBEEF")), 403},
      {"wrong password", box_target(wrong_password), 403},
      {"too long", "/data/morvo_in.pl?" + std::string(3000, 'A'), 414},
  };
  for (const Case &c : cases) {
    // SingleReceive reads the way a box does, so both the status and the refusal reason must
    // arrive in one receive.
    HttpExchange exchange = http_get(server.endpoint(), c.target, ReadMode::SingleReceive);
    EXPECT_EQ(exchange.status, c.status) << c.what << "\n" << exchange.reply;
    // rfind with position 0 can only match at the start, so this checks that the first chunk
    // begins with "refused: ".
    EXPECT_EQ(first_chunk_text(exchange.reply).rfind("refused: ", 0), 0u) << c.what << "\n" << exchange.reply;
  }
  struct Other {
    const char *what;
    std::string request;
    int status;
  } others[] = {
      {"unknown path", "GET /data/other.pl?x HTTP/1.1\r\n\r\n", 404},
      {"a page the web does not have", "GET /groups HTTP/1.1\r\n\r\n", 404},
      {"long path", "GET /" + std::string(8000, 'a') + " HTTP/1.1\r\n\r\n", 414},
      {"longer than the library takes", "GET /getXML.php?" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414},
      {"a body", "POST /data/morvo_in.pl HTTP/1.1\r\nContent-Length: 2\r\n\r\nxx", 405},
      {"a body larger than the server takes", "POST /data/morvo_in.pl HTTP/1.1\r\nContent-Length: 100000000\r\n\r\nxx",
       413},
      {"not HTTP", "HELLO\r\n\r\n", 400},
  };
  // These raw requests miss the report path or break HTTP itself. Only their status is checked,
  // not any reason text.
  for (const Other &c : others)
    EXPECT_EQ(http_exchange(server.endpoint(), c.request, ReadMode::WholeReply).status, c.status) << c.what;

  // Nothing refused was stored; the first password still holds.
  auto root = fetch_document(server, "group=2");
  ASSERT_TRUE(root);
  // The refused reports used MACs ending 05, 06 and 07, and none of them was counted, so the only
  // device is still the first one.
  EXPECT_EQ(root->all("db")[0]->child_text("devices"), "1");
  EXPECT_EQ(users_of(*root, "list-b"), std::vector<std::string>{"dora"});
  // This is the wrong_password report again with sample_box's own password, and it is accepted.
  EXPECT_EQ(report_status(server.endpoint(), sample_box("001A2B3C4D05", "dora", 2, 800)), 200);
}

TEST(StatsServer, ARebootStartsTheUptimeAgainButKeepsTheRecord) {
  TestServer server;
  const std::string mac = "001A2B3C4D08";
  ASSERT_EQ(report_status(server.endpoint(), sample_box(mac, "fred", 4, 50000)), 200);
  server.advance(600);
  ASSERT_EQ(report_status(server.endpoint(), sample_box(mac, "fred", 4, 50600)), 200);
  server.advance(600);
  HttpExchange rebooted = send_report(server.endpoint(), sample_box(mac, "fred", 4, 300));
  ASSERT_EQ(rebooted.status, 200);
  // The uptime dropped from 50600 to 300 although 600 s passed, which the reply notes as a reboot.
  // The record keeps 50600 s, shown as 14 h 03 min.
  EXPECT_EQ(first_chunk_text(rebooted.reply), "stored: uptime 0d 00h 05m, record 0d 14h 03m, reboot noted");

  auto root = fetch_document(server, "group=4");
  ASSERT_TRUE(root);
  for (const char *list : {"list-a", "list-b"}) {
    ASSERT_EQ(root->all(list).size(), 1u) << list;
    EXPECT_EQ(root->all(list)[0]->child_text("uptime"), "300") << list;
    // Both rankings show the current uptime after the reboot, and both keep the earlier record.
    EXPECT_EQ(root->all(list)[0]->child_text("record"), "50600") << list;
  }
}

TEST(StatsServer, UptimeRankingHoldsBoxesSeenInTheLastTwoIntervals) {
  TestServer server;
  ASSERT_EQ(report_status(server.endpoint(), sample_box("001A2B3C4D09", "gina", 5, 90000)), 200);
  server.advance(1200);
  ASSERT_EQ(report_status(server.endpoint(), sample_box("001A2B3C4D0A", "hugo", 5, 1000)), 200);
  auto at_limit = fetch_document(server, "group=5");
  ASSERT_TRUE(at_limit);
  // After 1200 s gina is still listed by current uptime, and her 90000 s rank above hugo's 1000 s.
  EXPECT_EQ(users_of(*at_limit, "list-a"), (std::vector<std::string>{"gina", "hugo"}));

  server.advance(1);
  auto later = fetch_document(server, "group=5");
  ASSERT_TRUE(later);
  // One second later gina leaves the uptime ranking but stays in the record ranking.
  EXPECT_EQ(users_of(*later, "list-a"), std::vector<std::string>{"hugo"});
  EXPECT_EQ(users_of(*later, "list-b"), (std::vector<std::string>{"gina", "hugo"}));
}

TEST(StatsServer, DocumentTextIsEscapedAndReadable) {
  TestServer server;
  server.store().describe_group(6, "Sixes & <Co>");
  BoxReport odd = sample_box("001A2B3C4D0B", "fox&wren <\"x\">", 6, 4000);
  // The description mixes a control byte, a byte that is not valid UTF-8, a tab and a valid
  // two-byte UTF-8 character.
  odd.description =
      "a\x01"
      "b\xff"
      "c\tm\xC3\xBC";
  ASSERT_EQ(report_status(server.endpoint(), odd), 200);

  auto root = fetch_document(server, "group=6");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->all("db")[0]->all("list-g")[0]->child_text("desc"), "Sixes & <Co>");
  ASSERT_EQ(root->all("list-a").size(), 1u);
  // The name comes back unchanged after XML parsing, so '&', '<', '>' and '"' were escaped in the
  // document.
  EXPECT_EQ(root->all("list-a")[0]->child_text("user"), "fox&wren <\"x\">");
  // Bytes no XML reader accepts become U+FFFD; the rest stays.
  EXPECT_EQ(root->all("list-a")[0]->child_text("des"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\tm\xC3\xBC");
}

TEST(StatsServer, ListLengthIsClampedToTenToAHundred) {
  TestServer server;
  FleetOptions fleet;
  fleet.server = server.endpoint();
  fleet.boxes = 105;
  fleet.groups = 1;
  // 105 boxes in one group are more than the largest list allowed, so an upper clamp to 100 shows
  // in the counts.
  ASSERT_EQ(run_fleet(fleet).stored, 105);
  struct Case {
    const char *query;
    size_t entries;
  } cases[] = {{"group=1&limit=5", 10},
               {"group=1&limit=50", 50},
               {"group=1&limit=1000", 100},
               {"group=1&limit=ten", 10},
               {"group=1", 10}};
  for (const Case &c : cases) {
    auto root = fetch_document(server, c.query);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->all("list-a").size(), c.entries) << c.query;
    EXPECT_EQ(root->all("list-b").size(), c.entries) << c.query;
  }
  auto root = fetch_document(server, "group=1&limit=100");
  ASSERT_TRUE(root);
  auto entries = root->all("list-b");
  // Neighbouring entries of the record ranking must not increase, which checks the descending
  // order.
  for (size_t i = 1; i < entries.size(); ++i)
    EXPECT_GE(std::stoll(entries[i - 1]->child_text("record")), std::stoll(entries[i]->child_text("record")));
}

TEST(StatsServer, UserDocumentShowsTheRankingsOfTheUsersGroup) {
  TestServer server;
  // A name containing '&' and '=' tests how the server splits a user query.
  ASSERT_EQ(report_status(server.endpoint(), sample_box("001A2B3C4D0C", "fox&wren=1", 7, 100)), 200);
  ASSERT_EQ(report_status(server.endpoint(), sample_box("001A2B3C4D0D", "ida", 7, 200)), 200);
  ASSERT_EQ(report_status(server.endpoint(), sample_box("001A2B3C4D0E", "jan", 8, 300)), 200);

  struct Case {
    const char *query;
    std::vector<std::string> ranking;
  } cases[] = {
      {"user=fox&wren=1&limit=10", {"ida", "fox&wren=1"}},  // as the viewer sends it
      {"user=fox%26wren%3D1&limit=10", {"ida", "fox&wren=1"}},
      {"user=jan&limit=10", {"jan"}},
      {"user=nobody&limit=10", {}},
      {"user=&limit=10", {}},
      {"group=99&limit=10", {}},
      {"group=0&limit=10", {}},
  };
  for (const Case &c : cases) {
    auto root = fetch_document(server, c.query);
    ASSERT_TRUE(root);
    EXPECT_EQ(users_of(*root, "list-a"), c.ranking) << c.query;
    EXPECT_EQ(users_of(*root, "list-b"), c.ranking) << c.query;
    // Totals and groups come with every document, also without entries.
    EXPECT_EQ(root->all("db")[0]->child_text("devices"), "3") << c.query;
    EXPECT_EQ(root->all("db")[0]->all("list-g").size(), 2u) << c.query;
  }
}

TEST(StatsServer, ConcurrentReportsAreAllStored) {
  TestServer server;
  FleetOptions fleet;
  fleet.server = server.endpoint();
  fleet.boxes = 200;
  fleet.groups = 3;
  fleet.rounds = 3;
  fleet.threads = 8;
  FleetResult result = run_fleet(fleet);
  // 200 boxes times 3 rounds make 600 reports, sent from 8 threads at once.
  EXPECT_EQ(result.stored, 600);
  EXPECT_EQ(result.refused + result.failed, 0);

  auto root = fetch_document(server, "group=1&limit=100");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->all("db")[0]->child_text("devices"), "200");
  // Each box's last round is what the ranking shows.
  std::vector<SimulatedBox> boxes = make_fleet(fleet);
  for (const XmlElement *entry : root->all("list-a")) {
    bool found = false;
    for (const SimulatedBox &b : boxes)
      found = found || (b.identity.user == entry->child_text("user") &&
                        std::to_string(fleet_report(b, 2, fleet.seed).uptime) == entry->child_text("uptime"));
    EXPECT_TRUE(found) << entry->child_text("user");
  }
}

}  // namespace
}  // namespace quintara
