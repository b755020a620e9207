// quintara-server under a sub-path (--base-path /uptime), as behind a proxy
// that passes the prefix on: a crawler follows every link of every page from
// /uptime/, reports arrive where boxes send them, and nothing of the site
// answers at the root.
#include "fleet/report_client.h"
#include "sample_reports.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "test_server.h"
#include "xml_tree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace quintara {
namespace {

constexpr const char *kBase = "/uptime";

struct Fetched {
  int status = 0;
  std::string head;
  std::string body;
};

Fetched fetch(const HttpEndpoint &server, const std::string &target) {
  HttpExchange exchange = http_exchange(
      server, "GET " + target + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n", ReadMode::WholeReply);
  return {exchange.status, exchange.reply.substr(0, exchange.reply.find("\r\n\r\n")), reply_body(exchange.reply)};
}

// Whether the head has this header line, names and values compared without
// regard to case.
bool has_header(const std::string &head, const std::string &line) {
  std::string lower_head = head + "\r\n", lower_line = "\r\n" + line + "\r\n";
  for (std::string *text : {&lower_head, &lower_line})
    for (char &c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower_head.find(lower_line) != std::string::npos;
}

// Every href and src in the page, in document order, and where each form
// sends a search for "anna".
void collect_links(const XmlElement &element, std::vector<std::string> &links) {
  for (const char *name : {"href", "src"})
    if (element.attributes.count(name)) links.push_back(element.attributes.at(name));
  if (element.name == "form") links.push_back(element.attribute("action") + "?q=anna");
  for (const auto &child : element.children) collect_links(*child, links);
}

// The report of `box` sent to `path` (its own report path, with the box's
// query) as a box sends it; the reply's status.
int report_to(const HttpEndpoint &server, const std::string &path, const BoxReport &box) {
  std::string target = box_target(box);
  return http_get(server, path + target.substr(target.find('?')), ReadMode::SingleReceive).status;
}

class BasePathServer : public ::testing::Test {
 protected:
  BasePathServer() : server_(server_command(dir_.file("stats.db"), options())), endpoint_(endpoint_of(server_)) {}

  static std::vector<std::string> options() {
    std::vector<std::string> options = kit::fleetServerOptions();
    options.insert(options.end(), {"--base-path", std::string(kBase) + "/"});  // given with its '/', kept without
    return options;
  }

  kit::ScratchDir dir_;
  kit::ServerProcess server_;
  HttpEndpoint endpoint_;
};

TEST_F(BasePathServer, ReportsAreTakenUnderTheBasePathAndAtTheRoot) {
  const std::string under = std::string(kBase) + "/data/morvo_in.pl";
  // Under the base path, as a tool that keeps the URL's path sends it; at
  // the root, as the daemon sends it whatever path its server URL names.
  ASSERT_EQ(report_to(endpoint_, under, sample_box("0209340A7E01", "anna", 2, 7000)), 200);
  ASSERT_EQ(report_to(endpoint_, "/data/morvo_in.pl", sample_box("0209340A7E02", "bert", 2, 9000)), 200);
  // A path that only ends like the report path is not one.
  EXPECT_EQ(report_to(endpoint_, "/other/data/morvo_in.pl", sample_box("0209340A7E03", "carl", 2, 100)), 404);

  nlohmann::json group = nlohmann::json::parse(fetch(endpoint_, std::string(kBase) + "/api/v1/groups/2").body);
  std::set<std::string> users;
  for (const auto &box : group["uptime_ranking"]) users.insert(box["user"].get<std::string>());
  EXPECT_EQ(users, (std::set<std::string>{"anna", "bert"})) << group.dump();

  // The viewer puts its server URL, path and all, before /getXML.php.
  Fetched document = fetch(endpoint_, std::string(kBase) + "/getXML.php?group=2&limit=10");
  ASSERT_EQ(document.status, 200) << document.body;
  std::unique_ptr<XmlElement> xml = parse_xml(document.body);
  ASSERT_TRUE(xml) << document.body;
  EXPECT_NE(document.body.find("anna"), std::string::npos) << document.body;
  EXPECT_NE(document.body.find("bert"), std::string::npos) << document.body;
}

TEST_F(BasePathServer, EveryLinkOfEveryPageStaysUnderTheBasePathAndLoads) {
  // Two users, one with a name that must be encoded and one that browsers
  // would resolve as a step; a box with three boots, so its page draws bars.
  BoxReport rebooted = sample_box("0209340A7E11", "anna", 1, 7000);
  ASSERT_EQ(report_to(endpoint_, std::string(kBase) + "/data/morvo_in.pl", rebooted), 200);
  for (int64_t uptime : {600, 300}) {
    rebooted.uptime = uptime;
    ASSERT_EQ(report_to(endpoint_, "/data/morvo_in.pl", rebooted), 200);
  }
  ASSERT_EQ(report_status(endpoint_, sample_box("0209340A7E12", "fox & wren/2", 2, 9000)), 200);
  ASSERT_EQ(report_status(endpoint_, sample_box("0209340A7E13", "..", 2, 5000)), 200);

  const std::string prefix = std::string(kBase) + "/";
  std::deque<std::string> queue{prefix};
  std::map<std::string, std::string> content_types;  // every path reached, by what it served
  bool plot_drawn = false;
  while (!queue.empty()) {
    const std::string path = queue.front();
    queue.pop_front();
    if (content_types.count(path)) continue;
    Fetched page = fetch(endpoint_, path);
    ASSERT_EQ(page.status, 200) << path << "\n" << page.body;
    std::string type = has_header(page.head, "content-type: text/html; charset=utf-8")  ? "html"
                       : has_header(page.head, "content-type: application/json")        ? "json"
                       : has_header(page.head, "content-type: text/css; charset=utf-8") ? "css"
                       : has_header(page.head, "content-type: image/x-icon")            ? "icon"
                       : has_header(page.head, "content-type: image/svg+xml")           ? "badge"
                       : has_header(page.head, "content-type: application/atom+xml")    ? "feed"
                                                                                        : "other";
    content_types[path] = type;
    if (type == "json") {
      EXPECT_FALSE(nlohmann::json::parse(page.body, nullptr, false).is_discarded()) << path;
    }
    if (type != "html" && type != "feed") continue;
    std::unique_ptr<XmlElement> html = parse_xml(page.body);
    ASSERT_TRUE(html) << path;
    for (const XmlElement *svg : html->descendants("svg")) plot_drawn = plot_drawn || !svg->descendants("rect").empty();
    std::vector<std::string> links;
    collect_links(*html, links);
    EXPECT_FALSE(links.empty()) << path;
    for (const std::string &link : links) {
      EXPECT_EQ(link.substr(0, prefix.size()), prefix) << link << " on " << path;
      queue.push_back(link);
    }
  }

  std::map<std::string, int> reached;
  for (const auto &[path, type] : content_types) ++reached[type];
  EXPECT_EQ(reached["other"], 0);
  EXPECT_EQ(reached["css"], 1) << "the stylesheet, by its version";
  EXPECT_EQ(reached["icon"], 1) << "the icon";
  // The front page, the two groups' pages (and their other lengths), three
  // users' and three boxes', each linking its JSON.
  EXPECT_GE(reached["html"], 1 + 2 + 3 + 3);
  EXPECT_EQ(reached["json"], reached["html"]);
  // A badge of each user and box, a feed of each user and group.
  EXPECT_EQ(reached["badge"], 3 + 3);
  EXPECT_EQ(reached["feed"], 3 + 2);
  EXPECT_EQ(content_types[prefix + "badges/users/...svg"], "badge");  // the user ".."
  EXPECT_EQ(content_types[prefix + "feeds/users/fox%20%26%20wren%2F2.atom"], "feed");
  EXPECT_EQ(content_types[prefix + "favicon.ico"], "icon");
  EXPECT_EQ(content_types[prefix + "users/?name=.."], "html");
  EXPECT_EQ(content_types[prefix + "users/fox%20%26%20wren%2F2"], "html");
  EXPECT_EQ(content_types[prefix + "search?q=anna"], "html");
  EXPECT_EQ(content_types[prefix + "api/v1/search?q=anna"], "json");
  EXPECT_EQ(content_types[prefix + "users/"], "html") << "the list of users, linked from the front page";
  EXPECT_TRUE(plot_drawn) << "a box page with its boots as bars";
}

TEST_F(BasePathServer, NothingOfTheSiteAnswersOutsideTheBasePath) {
  ASSERT_EQ(report_status(endpoint_, sample_box("0209340A7E21", "anna", 2, 7000)), 200);
  for (const char *path : {"/", "/style.css", "/api/v1/summary", "/groups/2", "/users/anna", "/getXML.php?group=2",
                           "/uptimes/", "/uptimex", "/other/uptime/", "/api/v1/uptime/summary"})
    EXPECT_EQ(fetch(endpoint_, path).status, 404) << path;
  // The base path typed without its '/' is sent on to the front page.
  Fetched moved = fetch(endpoint_, kBase);
  EXPECT_EQ(moved.status, 301);
  EXPECT_TRUE(has_header(moved.head, "location: /uptime/")) << moved.head;
  EXPECT_EQ(fetch(endpoint_, std::string(kBase) + "/").status, 200);
  // Under the base path, a missing page's own link leads home.
  Fetched missing = fetch(endpoint_, std::string(kBase) + "/users/nobody");
  EXPECT_EQ(missing.status, 404);
  std::unique_ptr<XmlElement> html = parse_xml(missing.body);
  ASSERT_TRUE(html) << missing.body;
  std::vector<std::string> links;
  collect_links(*html, links);
  ASSERT_EQ(links.size(), 5u);
  EXPECT_EQ(links[0].rfind("/uptime/style.css?v=", 0), 0u) << links[0];
  EXPECT_EQ(std::vector<std::string>(links.begin() + 1, links.end()),
            (std::vector<std::string>{"/uptime/favicon.ico", "/uptime/", "/uptime/search?q=anna", "/uptime/"}));
}

}  // namespace
}  // namespace quintara
