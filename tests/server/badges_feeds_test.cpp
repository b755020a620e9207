// Badges and Atom feeds from a real server over loopback: each address in
// its shape for a box, a user and a group, known, unknown and hidden, with
// hostile and long names; the events a fleet's reports make, read back as a
// feed reader reads them; and the pages that link both.
#include "model/defaults.h"
#include "sample_reports.h"
#include "service/stats_service.h"
#include "store/sqlite_handle.h"
#include "store/stats_store.h"
#include "support/child_process.h"
#include "support/loopback_http_client.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "support/wait_until.h"
#include "test_server.h"
#include "xml_tree.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

namespace quintara {
namespace {

constexpr const char *kSvg = "image/svg+xml";
constexpr const char *kAtom = "application/atom+xml";
constexpr const char *kHtml = "text/html; charset=utf-8";
// Fourteen Cyrillic letters and a space: 29 bytes, wider than a badge's label.
const std::string kCyrillicName =
    "\xD0\x9B\xD1\x8E\xD0\xB4\xD0\xBC\xD0\xB8\xD0\xBB\xD0\xB0 "
    "\xD0\x95\xD0\xB3\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0";
const std::string kHostileName = "<>&\"'";

kit::HttpResponse fetch(const HttpEndpoint &server, const std::string &target) {
  kit::HttpResult result = kit::httpExchange(server.port, kit::httpGet(target), 5000);
  return result.responses.empty() ? kit::HttpResponse() : result.responses.front();
}

// The public name of the user's box with this description.
std::string box_named(const HttpEndpoint &server, const std::string &user_path, const std::string &description) {
  std::unique_ptr<XmlElement> page = parse_xml(fetch(server, user_path).body);
  if (!page) return "";
  for (const XmlElement *link : page->descendants("a"))
    if (link->deep_text == description && link->attribute("href").rfind("/boxes/", 0) == 0)
      return link->attribute("href").substr(7);
  return "";
}

int64_t epoch_of(const std::string &rfc3339) {
  std::tm parts{};
  const char *end = strptime(rfc3339.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return end && *end == '\0' ? static_cast<int64_t>(timegm(&parts)) : -1;
}

struct Entry {
  std::string id, title, link;
  int64_t updated = 0;
};

// The feed's entries in document order; none when it does not parse.
std::vector<Entry> entries_of(const std::string &feed) {
  std::vector<Entry> entries;
  std::unique_ptr<XmlElement> root = parse_xml(feed);
  if (!root) return entries;
  for (const XmlElement *entry : root->all("entry")) {
    std::vector<const XmlElement *> links = entry->all("link");
    entries.push_back({entry->child_text("id"), entry->child_text("title"),
                       links.empty() ? "" : links.front()->attribute("href"), epoch_of(entry->child_text("updated"))});
  }
  return entries;
}

TEST(BadgesAndFeeds, EachAnswersInItsShapeUnknownAndHiddenOnesAreNotFound) {
  kit::ScratchDir dir;
  const std::string database = dir.file("stats.db");
  kit::ServerProcess server(server_command(database, kit::fleetServerOptions()));
  const HttpEndpoint endpoint = endpoint_of(server);
  BoxReport hostile = sample_box("0C0000000001", kHostileName, 3, 7000);
  hostile.description = "<b>" + kHostileName + "</b>";
  // quill's box starts again, an event of the group's feed until quill is hidden.
  for (const BoxReport &report :
       {sample_box("0C0000000002", "anna", 3, 9000), hostile, sample_box("0C0000000003", kCyrillicName, 3, 400000),
        sample_box("0C0000000004", "quill", 3, 800000), sample_box("0C0000000004", "quill", 3, 100)})
    ASSERT_EQ(report_status(endpoint, report), 200) << report.user;
  const std::string anna_box = box_named(endpoint, "/users/anna", "box 0002");
  const std::string quill_box = box_named(endpoint, "/users/quill", "box 0004");
  ASSERT_FALSE(anna_box.empty());
  ASSERT_FALSE(quill_box.empty());

  ASSERT_NE(fetch(endpoint, "/feeds/groups/3.atom").body.find(" of quill"), std::string::npos);
  kit::CommandResult hidden = kit::runCommand({QUINTARA_ADMIN_BINARY, database, "hide-user", "quill"});
  ASSERT_EQ(hidden.status, 0) << hidden.err;
  ASSERT_TRUE(kit::waitUntil([&] { return fetch(endpoint, "/users/quill").status == 404; }, 2000));

  const std::string hostile_segment = "%3C%3E%26%22%27";
  std::string cyrillic_segment;
  for (unsigned char c : kCyrillicName) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    cyrillic_segment += c == ' ' ? std::string("%20") : std::string(hex);
  }
  struct Case {
    std::string target;
    int status;
    std::string type;
    std::string shows;  // a stored text the parsed document holds, when it is found
  } cases[] = {
      {"/badges/boxes/" + anna_box + ".svg", 200, kSvg, "box 0002"},
      {"/badges/users/anna.svg", 200, kSvg, "anna"},
      {"/badges/users/" + hostile_segment + ".svg", 200, kSvg, kHostileName},
      {"/badges/users/" + cyrillic_segment + ".svg", 200, kSvg, kCyrillicName},
      {"/feeds/users/anna.atom", 200, kAtom, "anna"},
      {"/feeds/users/" + hostile_segment + ".atom", 200, kAtom, kHostileName},
      {"/feeds/users/" + cyrillic_segment + ".atom", 200, kAtom, kCyrillicName},
      {"/feeds/groups/3.atom", 200, kAtom, "Group 3"},
      {"/badges/boxes/nosuchbox.svg", 404, kHtml, ""},
      {"/badges/users/nobody.svg", 404, kHtml, ""},
      {"/feeds/users/nobody.atom", 404, kHtml, ""},
      {"/feeds/groups/77.atom", 404, kHtml, ""},
      {"/feeds/groups/x.atom", 404, "", ""},
      {"/badges/users/anna", 404, "", ""},
      {"/badges/boxes/" + quill_box + ".svg", 404, kHtml, ""},
      {"/badges/users/quill.svg", 404, kHtml, ""},
      {"/feeds/users/quill.atom", 404, kHtml, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target);
    kit::HttpResponse reply = fetch(endpoint, c.target);
    EXPECT_EQ(reply.status, c.status);
    if (!c.type.empty()) {
      EXPECT_EQ(kit::httpHeader(reply.head, "Content-Type"), c.type);
    }
    if (c.status != 200) continue;
    EXPECT_EQ(kit::httpHeader(reply.head, "X-Content-Type-Options"), "nosniff");
    std::unique_ptr<XmlElement> root = parse_xml(reply.body);
    ASSERT_TRUE(root) << reply.body;
    EXPECT_EQ(reply.body.find("<b>"), std::string::npos) << "a stored text written as markup";
    if (c.type == kSvg) {
      EXPECT_EQ(root->name, "svg");
      EXPECT_EQ(root->attribute("width"), "260");
      EXPECT_EQ(root->attribute("height"), "20");
      EXPECT_EQ(kit::httpHeader(reply.head, "Cache-Control"), "public, max-age=300");
      EXPECT_EQ(kit::httpHeader(reply.head, "Content-Security-Policy"),
                "default-src 'none'; base-uri 'none'; form-action 'none'");
      // The whole name in the title; on the badge, as much as fits.
      EXPECT_EQ(root->child_text("title").rfind(c.shows + ": ", 0), 0u) << root->child_text("title");
      std::vector<const XmlElement *> texts = root->descendants("text");
      ASSERT_EQ(texts.size(), 2u);
      std::string label = texts[0]->deep_text, ellipsis = "\xE2\x80\xA6";
      if (c.shows == kCyrillicName) {
        ASSERT_GT(label.size(), ellipsis.size());
        EXPECT_EQ(label.substr(label.size() - ellipsis.size()), ellipsis);
        EXPECT_EQ(c.shows.rfind(label.substr(0, label.size() - ellipsis.size()), 0), 0u) << label;
      } else {
        EXPECT_EQ(label, c.shows);
      }
      EXPECT_NE(texts[1]->deep_text.find("best "), std::string::npos) << texts[1]->deep_text;
    } else {
      EXPECT_EQ(root->name, "feed");
      EXPECT_EQ(root->attribute("xmlns"), "http://www.w3.org/2005/Atom");
      EXPECT_NE(root->child_text("title").find(c.shows), std::string::npos) << root->child_text("title");
      EXPECT_EQ(root->child_text("id").rfind("urn:uuid:", 0), 0u);
      EXPECT_NE(epoch_of(root->child_text("updated")), -1) << root->child_text("updated");
      EXPECT_EQ(reply.body.find("quill"), std::string::npos) << "a hidden user's box in a feed";
    }
  }
}

TEST(BadgesAndFeeds, ReportsMakeRebootsRecordsAndSilencesWithStableIds) {
  TestServer server;
  const HttpEndpoint endpoint = server.endpoint();
  const int64_t t0 = TestServer::kStartTime;
  BoxReport busy = sample_box("0D0000000001", "feedy", 3, 1000);
  BoxReport quiet = sample_box("0D0000000002", "feedy", 3, 50000);
  ASSERT_EQ(report_status(endpoint, busy), 200);
  ASSERT_EQ(report_status(endpoint, quiet), 200);
  const std::string busy_box = box_named(endpoint, "/users/feedy", "box 0001");
  const std::string quiet_box = box_named(endpoint, "/users/feedy", "box 0002");
  ASSERT_FALSE(busy_box.empty());
  EXPECT_NE(fetch(endpoint, "/badges/boxes/" + quiet_box + ".svg").body.find("up 13h 53m"), std::string::npos);

  // The busy box runs 1600 s, starts again, passes that after 1600 s more
  // (a record) and starts again at 2100 s; the quiet one reports no more.
  std::vector<Entry> before_second_reboot;
  int64_t now = t0, second_start = 0, third_start = 0;
  for (int64_t uptime : {1600, 300, 900, 1500, 2100, 100}) {
    server.advance(600);
    now += 600;
    busy.uptime = uptime;
    ASSERT_EQ(report_status(endpoint, busy), 200);
    if (uptime == 300) second_start = now - uptime;
    if (uptime == 2100) before_second_reboot = entries_of(fetch(endpoint, "/feeds/users/feedy.atom").body);
    if (uptime == 100) third_start = now - uptime;
  }
  const std::string busy_link = "/boxes/" + busy_box, quiet_link = "/boxes/" + quiet_box;
  struct Expected {
    const char *what;
    int64_t at;
    std::string link;
  } expected[] = {
      {"started again after 0d 00h 35m up", third_start, busy_link},  // the 2100 s boot ended
      {"beat its record of 0d 00h 26m", second_start + 1600, busy_link},
      {"stopped reporting", t0 + kCurrentWindow, quiet_link},
      {"started again after 0d 00h 26m up", second_start, busy_link},  // the 1600 s boot ended
  };
  for (const std::string &path : {std::string("/feeds/users/feedy.atom"), std::string("/feeds/groups/3.atom")}) {
    SCOPED_TRACE(path);
    std::vector<Entry> entries = entries_of(fetch(endpoint, path).body);
    ASSERT_EQ(entries.size(), std::size(expected));
    std::set<std::string> ids;
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_NE(entries[i].title.find(expected[i].what), std::string::npos) << entries[i].title;
      EXPECT_EQ(entries[i].updated, expected[i].at) << entries[i].title;
      EXPECT_EQ(entries[i].link, expected[i].link);
      EXPECT_EQ(entries[i].id.rfind("urn:uuid:", 0), 0u);
      ids.insert(entries[i].id);
    }
    EXPECT_EQ(ids.size(), entries.size());
    // A group's feed says whose box it is.
    EXPECT_EQ(entries[0].title.find(" of feedy") != std::string::npos, path.find("groups") != std::string::npos);
  }
  // The record, told while its boot ran, keeps its id once the boot ended.
  std::vector<Entry> after = entries_of(fetch(endpoint, "/feeds/users/feedy.atom").body);
  ASSERT_EQ(before_second_reboot.size(), 3u);
  EXPECT_EQ(before_second_reboot[0].id, after[1].id);
  EXPECT_EQ(before_second_reboot[0].updated, after[1].updated);

  // A box that stops reporting changes its badge and its feed with no report
  // in between, once the window has passed.
  EXPECT_NE(fetch(endpoint, "/badges/boxes/" + busy_box + ".svg").body.find(">up 1m"), std::string::npos);
  server.advance(kCurrentWindow + 1);
  std::string badge = fetch(endpoint, "/badges/boxes/" + busy_box + ".svg").body;
  EXPECT_NE(badge.find(">not up \xC2\xB7 best 35m"), std::string::npos) << badge;
  std::vector<Entry> quiet_now = entries_of(fetch(endpoint, "/feeds/users/feedy.atom").body);
  ASSERT_EQ(quiet_now.size(), std::size(expected) + 1);
  EXPECT_NE(quiet_now[0].title.find("stopped reporting"), std::string::npos) << quiet_now[0].title;
}

TEST(BadgesAndFeeds, AFeedTellsItsNewestEventsUpToItsBound) {
  TestServer server;
  BoxReport box = sample_box("0E0000000001", "restless", 5, 5000);
  ASSERT_EQ(report_status(server.endpoint(), box), 200);
  // Each report's uptime below the one before: a reboot each, past the bound.
  int64_t now = TestServer::kStartTime;
  std::vector<int64_t> restarts;
  for (int i = 1; i <= kMaxFeedEntries + 10; ++i) {
    server.advance(600);
    now += 600;
    box.uptime -= 10;
    ASSERT_EQ(report_status(server.endpoint(), box), 200);
    restarts.push_back(now - box.uptime);
  }
  for (const char *path : {"/feeds/users/restless.atom", "/feeds/groups/5.atom"}) {
    std::vector<Entry> entries = entries_of(fetch(server.endpoint(), path).body);
    ASSERT_EQ(entries.size(), static_cast<size_t>(kMaxFeedEntries)) << path;
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].updated, restarts[restarts.size() - 1 - i]) << i;
  }
}

// Feed readers follow the link in the head; visitors see the feed and the
// badge with the address to copy.
TEST(BadgesAndFeeds, PagesLinkTheirFeedsAndShowTheirBadges) {
  TestServer server;
  const HttpEndpoint endpoint = server.endpoint();
  ASSERT_EQ(report_status(endpoint, sample_box("0F0000000001", "anna", 6, 5000)), 200);
  const std::string box = box_named(endpoint, "/users/anna", "box 0001");
  ASSERT_FALSE(box.empty());
  struct Case {
    std::string page, feed, badge;  // "" where the page has none
  } cases[] = {
      {"/users/anna", "/feeds/users/anna.atom", "/badges/users/anna.svg"},
      {"/groups/6", "/feeds/groups/6.atom", ""},
      {"/boxes/" + box, "", "/badges/boxes/" + box + ".svg"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.page);
    std::unique_ptr<XmlElement> page = parse_xml(fetch(endpoint, c.page).body);
    ASSERT_TRUE(page);
    std::string head_feed, shown_feed, shown_badge, badge_address;
    for (const XmlElement *link : page->descendants("link"))
      if (link->attribute("rel") == "alternate" && link->attribute("type") == kAtom)
        head_feed = link->attribute("href");
    for (const XmlElement *a : page->descendants("a")) {
      if (a->attribute("href") == c.feed) shown_feed = a->attribute("href");
      if (a->attribute("href") == c.badge && a->deep_text == c.badge) badge_address = a->deep_text;
    }
    for (const XmlElement *img : page->descendants("img")) {
      if (img->attribute("src") != c.badge) continue;
      shown_badge = img->attribute("src");
      EXPECT_EQ(img->attribute("width"), "260");
      EXPECT_EQ(img->attribute("height"), "20");
      EXPECT_NE(img->attribute("alt").find("Badge of "), std::string::npos);
    }
    EXPECT_EQ(head_feed, c.feed);
    EXPECT_EQ(shown_feed, c.feed);
    EXPECT_EQ(shown_badge, c.badge);
    EXPECT_EQ(badge_address, c.badge);
    if (!c.feed.empty()) {
      EXPECT_EQ(kit::httpHeader(fetch(endpoint, c.feed).head, "Content-Type"), kAtom);
    }
    if (!c.badge.empty()) {
      EXPECT_EQ(kit::httpHeader(fetch(endpoint, c.badge).head, "Content-Type"), kSvg);
    }
  }
}

// feedparser, as Debian packages it, fetches the feeds from the server and
// finds nothing to complain of (no "bozo"), every entry's link resolved
// against the feed's address.
TEST(BadgesAndFeeds, FeedparserReadsTheFeedsWithoutComplaint) {
  // Debian's own interpreter first: another python3 on the PATH does not see
  // Debian's packages.
  std::string python;
  for (const char *candidate : {"/usr/bin/python3", "python3"})
    if (python.empty() && kit::runCommand({candidate, "-c", "import feedparser"}).status == 0) python = candidate;
  if (python.empty()) GTEST_SKIP() << "python3 with feedparser is not installed (Debian package python3-feedparser)";
  TestServer server;
  const HttpEndpoint endpoint = server.endpoint();
  BoxReport rebooted = sample_box("100000000001", kHostileName, 7, 3000);
  rebooted.description = "<i>" + kHostileName;
  ASSERT_EQ(report_status(endpoint, rebooted), 200);
  ASSERT_EQ(report_status(endpoint, sample_box("100000000002", kHostileName, 7, 100)), 200);
  server.advance(kCurrentWindow + 600);
  rebooted.uptime = 60;
  ASSERT_EQ(report_status(endpoint, rebooted), 200);

  const std::string origin = "http://127.0.0.1:" + std::to_string(endpoint.port);
  const char *script =
      "import sys, feedparser\n"
      "for url in sys.argv[1:]:\n"
      "    d = feedparser.parse(url)\n"
      "    print(d.get('status'), int(d.bozo), repr(d.get('bozo_exception')), len(d.entries), d.feed.get('title'))\n"
      "    for e in d.entries: print(e.link)\n";
  const std::pair<std::string, std::string> feeds[] = {
      {"/feeds/users/%3C%3E%26%22%27.atom", "Uptimes of " + kHostileName + "'s boxes"},
      {"/feeds/groups/7.atom", "Uptimes in Group 7"},
  };
  for (const auto &[path, title] : feeds) {
    SCOPED_TRACE(path);
    std::vector<Entry> entries = entries_of(fetch(endpoint, path).body);
    ASSERT_EQ(entries.size(), 2u) << "the reboot and the box that went quiet";
    kit::CommandResult read = kit::runCommand({python, "-c", script, origin + path});
    ASSERT_EQ(read.status, 0) << read.err;
    std::string expected = "200 0 None 2 " + title + "\n";
    for (const Entry &entry : entries) expected += origin + entry.link + "\n";
    EXPECT_EQ(read.out, expected);
  }
}

// A database whose boots do not keep the record they left, as an older
// server wrote them, tells the same events once the server has opened it.
TEST(BadgesAndFeeds, ADatabaseOfAnOlderServerTellsTheSameEvents) {
  kit::ScratchDir dir;
  const std::string database = dir.file("stats.db");
  auto events_of = [](StatsStore &store) {
    std::optional<FeedData> feed = store.user_feed("ada", 0, kCurrentWindow);
    return feed ? feed->events : std::vector<FeedEvent>();
  };
  std::vector<FeedEvent> fresh;
  int64_t record_at = 0;
  {
    StatsStore store(database);
    // Boots of 1000 s, 3000 s (a record) and 2500 s, and one running to
    // 2800 s: longer than the boot before it, short of the record.
    BoxReport box = sample_box("110000000001", "ada", 4, 1000);
    int64_t now = TestServer::kStartTime;
    for (int64_t uptime : {1000, 100, 3000, 50, 2500, 10, 2800}) {
      now += 4000;
      box.uptime = uptime;
      ASSERT_EQ(store.record_report(box, now).outcome, ReportOutcome::Stored);
      if (uptime == 100) record_at = now - uptime + 1000;
    }
    fresh = events_of(store);
  }
  ASSERT_EQ(fresh.size(), 4u) << "three reboots and one record";
  size_t records = 0;
  for (const FeedEvent &event : fresh)
    if (event.kind == FeedEventKind::NewRecord) {
      ++records;
      EXPECT_EQ(event.at, record_at);
    }
  EXPECT_EQ(records, 1u);
  {
    SqliteConnection db(database);
    db.execute("ALTER TABLE boots DROP COLUMN record_after");
  }
  StatsStore store(database);
  std::vector<FeedEvent> upgraded = events_of(store);
  ASSERT_EQ(upgraded.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(upgraded[i].kind, fresh[i].kind) << i;
    EXPECT_EQ(upgraded[i].at, fresh[i].at) << i;
    EXPECT_EQ(upgraded[i].length, fresh[i].length) << i;
  }
}

}  // namespace
}  // namespace quintara
