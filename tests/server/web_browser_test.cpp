// The pages in a real browser: headless Chromium loads them from a running
// server filled with a fleet and one box with a history of boots, builds
// their DOM and takes screenshots at a phone's and a desktop's width.
// QUINTARA_SCREENSHOT_DIR keeps the screenshots for a person to look at.
#include "fleet/fleet.h"
#include "fleet/report_client.h"
#include "protocol/report_fields.h"
#include "protocol/web_paths.h"
#include "sample_reports.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/headless_browser.h"
#include "support/scratch_dir.h"
#include "test_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>

namespace quintara {
namespace {

constexpr const char *kChromium = "/usr/bin/chromium";
constexpr int64_t kDay = 86400;

// Runs the browser on `url` with `what` (--dump-dom or --screenshot=FILE)
// and returns what it wrote to standard output.
kit::CommandResult chromium(const std::string &profile, const std::string &what, int width, int height,
                            const std::string &url) {
  kit::ChildOptions options;
  options.argv = kit::headlessChromium(kChromium, profile);
  options.argv.insert(options.argv.end(),
                      {"--window-size=" + std::to_string(width) + "," + std::to_string(height), what, url});
  options.unsetEnv = kit::proxyVariables;
  return kit::runCommand(options, 120000);
}

// Width and height from a PNG's header, or 0 x 0.
std::pair<int, int> png_size(const std::string &png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto word = [&](size_t at) {
    return int(uint8_t(png[at])) << 24 | int(uint8_t(png[at + 1])) << 16 | int(uint8_t(png[at + 2])) << 8 |
           int(uint8_t(png[at + 3]));
  };
  return {word(16), word(20)};
}

void report(TestServer &server, BoxReport box, int64_t uptime) {
  box.uptime = uptime;
  HttpExchange exchange = http_get(server.endpoint(), box_target(box), ReadMode::SingleReceive);
  ASSERT_EQ(exchange.status, 200) << exchange.reply;
}

TEST(WebBrowser, PagesAndPlotsLoadAndShowInChromium) {
  if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "no " << kChromium << " here (Debian package chromium)";
  TestServer server;
  kit::ScratchDir dir;
  const char *keep = std::getenv("QUINTARA_SCREENSHOT_DIR");
  const std::string shots = keep ? keep : dir.path();

  // One box whose boots ran 12, 30, 0.04, 50, 8, 20 and 3 days: reported
  // after its start and at its end, 10 minutes later the next boot starts.
  BoxReport living;
  living.mac = "0209340A7E01", living.user = "anna", living.password = "secret", living.group = 1;
  living.os = "Linux-2.6.9", living.description = "Living room Zelvin Z40";
  const int64_t lengths[] = {12 * kDay, 30 * kDay, 3600, 50 * kDay + 3600, 8 * kDay, 20 * kDay, 3 * kDay + 5000};
  int64_t start = TestServer::kStartTime;
  for (int64_t length : lengths) {
    server.set_now(start + 600);
    report(server, living, 600);
    server.set_now(start + length);
    report(server, living, length);
    start += length + 600;
  }
  // A fleet reporting now, ten minutes apart.
  FleetOptions fleet;
  fleet.server = server.endpoint();
  fleet.threads = 2;
  for (int round = 0; round < 6; ++round) {
    fleet.first_round = round;
    ASSERT_EQ(run_fleet(fleet).stored, fleet.boxes);
    server.advance(600);
  }
  report(server, living, lengths[6] + 6 * 600);

  HttpExchange user = http_get(server.endpoint(), "/api/v1/users/anna", ReadMode::WholeReply);
  std::string box = nlohmann::json::parse(reply_body(user.reply))["boxes"][0]["id"];
  const std::string base = "http://127.0.0.1:" + std::to_string(server.endpoint().port);
  struct Page {
    const char *name;
    std::string path;
    const char *must_have;  // in the DOM the browser built
  } pages[] = {
      {"front", "/", "<table"},
      {"group", "/groups/1?limit=20", "Uptime now"},
      {"user", "/users/anna", "Living room Zelvin Z40"},
      {"box", "/boxes/" + box, "<rect class=\"bar record\""},
  };
  for (const Page &page : pages) {
    kit::CommandResult dom = chromium(dir.file("profile"), "--dump-dom", 1280, 900, base + page.path);
    ASSERT_EQ(dom.status, 0) << page.path << "\n" << dom.err;
    EXPECT_NE(dom.out.find(page.must_have), std::string::npos) << page.path << "\n" << dom.out;
    for (auto [width, height, suffix] : {std::tuple{390, 844, "phone"}, {1280, 900, "desktop"}}) {
      const std::string png = shots + "/web-" + page.name + "-" + suffix + ".png";
      kit::CommandResult shot = chromium(dir.file("profile"), "--screenshot=" + png, width, height, base + page.path);
      ASSERT_EQ(shot.status, 0) << png << "\n" << shot.err;
      std::string picture = kit::readFile(png);
      EXPECT_EQ(png_size(picture), std::make_pair(width, height)) << png;
      // A blank page compresses to a few kilobytes; tables, text and bars do not.
      EXPECT_GT(picture.size(), 20000u) << png;
    }
  }
}

}  // namespace
}  // namespace quintara

namespace quintara {
namespace {

// A browser resolves "." and ".." in a path, percent-encoded or not, before
// it asks the server: the links to users with those names must still lead
// to their pages.
TEST(WebBrowser, LinksToUsersNamedWithDotsLeadToTheirPages) {
  if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "no " << kChromium << " here (Debian package chromium)";
  TestServer server;
  kit::ScratchDir dir;
  const std::string names[] = {".", ".."};
  for (size_t i = 0; i < std::size(names); ++i)
    ASSERT_EQ(report_status(server.endpoint(), sample_box("0209340A7F0" + std::to_string(i), names[i], 30 + int(i))),
              200);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.endpoint().port);
  std::string front = reply_body(http_get(server.endpoint(), "/", ReadMode::WholeReply).reply);
  for (const std::string &name : names) {
    // The link in the front page's markup: its text is the name.
    size_t text_at = front.find("\">" + name + "</a>");
    ASSERT_NE(text_at, std::string::npos) << name << "\n" << front;
    size_t href_at = front.rfind("href=\"", text_at) + 6;
    std::string href = front.substr(href_at, text_at - href_at);
    kit::CommandResult dom = chromium(dir.file("profile"), "--dump-dom", 1280, 900, base + href);
    ASSERT_EQ(dom.status, 0) << href << "\n" << dom.err;
    EXPECT_NE(dom.out.find("<h1>Boxes of " + name + "</h1>"), std::string::npos) << href << "\n" << dom.out;
  }
}

}  // namespace
}  // namespace quintara

namespace quintara {
namespace {

// What the page measures of itself, as the browser laid it out: its width
// against the viewport's, the numbers (ranks, uptimes, records), leaders'
// uptimes, the search field and button and listed names outside the
// viewport, links smaller than a finger, overlapping labels of the boot plot
// and the smallest of its bars.
constexpr const char *kMeasure = R"js((() => {
  const viewport = document.documentElement.clientWidth;
  const rect = e => e.getBoundingClientRect();
  const seen = r => r.width > 0 && r.height > 0;
  let inside = 0;
  const outside = [];
  for (const e of document.querySelectorAll('td.num, td.leader > a:first-child, header input, header button, .names a')) {
    const r = rect(e);
    if (!seen(r)) continue;
    if (r.left < -0.5 || r.right > viewport + 0.5) outside.push(e.textContent + ' at ' + r.left + '..' + r.right);
    else ++inside;
  }
  const small = [];
  for (const a of document.querySelectorAll('a')) {
    const r = rect(a);
    if (r.width < 23.5 || r.height < 23.5) small.push(a.textContent + ' ' + r.width + 'x' + r.height);
  }
  const labels = [...document.querySelectorAll('svg.boot-plot text')].map(t => [t.textContent, rect(t)]);
  const overlaps = [];
  for (let i = 0; i < labels.length; ++i)
    for (let j = i + 1; j < labels.length; ++j) {
      const [a, b] = [labels[i][1], labels[j][1]];
      if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5)
        overlaps.push(labels[i][0] + ' / ' + labels[j][0]);
    }
  const bars = [...document.querySelectorAll('svg.boot-plot rect.bar')].filter(r => r.querySelector('title')).map(rect);
  return {
    scrollWidth: document.documentElement.scrollWidth, viewport, inside, outside, small, overlaps,
    bars: bars.length,
    thinnest: bars.length ? Math.min(...bars.map(r => r.width)) : 0,
    lowest: bars.length ? Math.min(...bars.map(r => r.height)) : 0,
    emptyHeaders: [...document.querySelectorAll('th')].filter(th => th.textContent.trim() === '').length,
  };
})())js";

// Every kind of page, filled with stored texts that push its layout (names
// of 29 bytes in four scripts, markup characters, an unbroken group name of
// 72 characters, long unbroken descriptions and systems), at a small phone's,
// a phone's and a desktop's width: no page is wider than its viewport, every
// number and leader's uptime is in sight, links are big enough to tap, the
// plot's labels keep apart and every boot has a bar that can be seen.
TEST(WebBrowser, EveryPageFitsEveryWidth) {
  if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "no " << kChromium << " here (Debian package chromium)";
  TestServer server;
  kit::ScratchDir dir;
  const char *keep = std::getenv("QUINTARA_SCREENSHOT_DIR");

  const std::string long_group = "Thenorthernvalleysatelliteandshortwaveradioenthusiastsassociationofvelda";
  ASSERT_EQ(long_group.size(), 72u);
  server.store().describe_group(1, long_group);
  server.store().describe_group(2, "Satellite fans of the northern valley");
  // The names in escapes, as the sources are ASCII: "Yaroslavosmolov1" in
  // Cyrillic with "Living room on the left bank" as one word, "Theodorakopoulo1"
  // in Greek with "Saloni", "Hasegawa Yamada Taro Hanako 22" in Han script with
  // "the old server and its power supply in the study".
  struct Owner {
    const char *kind;
    std::string user, description, os;
    int32_t group;
  } owners[] = {
      {"ascii", "anna", "Living room Zelvin Z40", "Linux-2.6.18", 1},
      {"cyrillic",
       "\xD0\xAF\xD1\x80\xD0\xBE\xD1\x81\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xBE\xD1\x81\xD0\xBC\xD0\xBE\xD0\xBB"
       "\xD0\xBE\xD0\xB2"
       "1",
       "\xD0\x93\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8\xD0\xBD\xD0\xB0\xD1\x8F\xD0\xBA\xD0\xBE\xD0\xBC\xD0\xBD\xD0\xB0\xD1"
       "\x82\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB\xD0\xB5\xD0\xB2\xD0\xBE\xD0\xBC\xD0\xB1\xD0\xB5\xD1\x80\xD0\xB5\xD0\xB3"
       "\xD1\x83",
       "Linux-2.6.18-preemptiblekernelbuiltwithseventeenextrapatchesforthelab", 1},
      {"greek",
       "\xCE\x98\xCE\xB5\xCE\xBF\xCE\xB4\xCF\x89\xCF\x81\xCE\xB1\xCE\xBA\xCE\xBF\xCF\x80\xCE\xBF\xCF\x85\xCE"
       "\xBB\xCE\xBF"
       "1",
       "\xCE\xA3\xCE\xB1\xCE\xBB\xCF\x8C\xCE\xBD\xCE\xB9", "Linux-2.6.18", 2},
      {"cjk",
       "\xE9\x95\xB7\xE8\xB0\xB7\xE5\xB7\x9D\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E\xE8\x8A\xB1\xE5"
       "\xAD\x90"
       "22",
       "\xE6\x9B\xB8\xE6\x96\x8E\xE3\x81\xAE\xE5\x8F\xA4\xE3\x81\x84\xE3\x82\xB5\xE3\x83\xBC\xE3\x83\x90\xE3\x83\xBC"
       "\xE6\xA9\x9F\xE3\x81\xA8\xE3\x81\x9D\xE3\x81\xAE\xE9\x9B\xBB\xE6\xBA\x90",
       "Linux-2.6.18", 2},
      {"markup", "<i>\"&'o'</i>", "<b>attic</b> & \"cellar\" 'rack'", "<Linux>-2.6&18", 3},
      {"unbroken", "anna", "Serverroomcabinetnumberfourteenbehindthebluedoorontheleft", "Linux-2.6.18", 3},
  };
  for (const Owner &owner : {owners[1], owners[2], owners[3]}) ASSERT_EQ(owner.user.size(), 29u) << owner.kind;

  // The first box's history: boots of weeks, hours and minutes, the last one
  // running for ten minutes.
  std::vector<BoxReport> boxes;
  for (size_t i = 0; i < std::size(owners); ++i) {
    BoxReport box;
    box.mac = "0209340A7E" + std::to_string(10 + i);
    box.user = owners[i].user, box.password = "pw-" + owners[i].user, box.group = owners[i].group;
    box.os = owners[i].os, box.description = owners[i].description;
    boxes.push_back(box);
  }
  int64_t start = TestServer::kStartTime;
  for (int i = 0; i < 24; ++i) {
    int64_t length = i % 3 == 0 ? (i + 5) * kDay : i % 3 == 1 ? (i + 1) * 3600 : 900;
    server.set_now(start + 600);
    report(server, boxes[0], 600);
    server.set_now(start + length);
    report(server, boxes[0], length);
    start += length + 600;
  }
  server.set_now(start + 600);
  for (size_t i = 0; i < boxes.size(); ++i) report(server, boxes[i], i == 0 ? 600 : 40 * kDay + int64_t(i) * 3600);

  // The pages: the front page, every group, every user and every box.
  std::vector<std::pair<std::string, std::string>> pages{{"front", front_path(WebFormat::Html)}};
  for (int32_t group : {1, 2, 3})
    pages.emplace_back("group-" + std::to_string(group), group_path(group, kMaxListLength, WebFormat::Html));
  for (const Owner &owner : owners) {
    if (owner.kind != std::string("unbroken"))
      pages.emplace_back(std::string("user-") + owner.kind, user_path(owner.user, WebFormat::Html));
    HttpExchange user = http_get(server.endpoint(), user_path(owner.user, WebFormat::Json), ReadMode::WholeReply);
    nlohmann::json listed = nlohmann::json::parse(reply_body(user.reply), nullptr, false);
    ASSERT_FALSE(listed.is_discarded()) << user.reply;
    for (const nlohmann::json &box : listed["boxes"])
      if (box["description"] == owner.description)
        pages.emplace_back(std::string("box-") + owner.kind, box_path(box["id"].get<std::string>(), WebFormat::Html));
  }
  // The search's results (the unbroken description among them), the search
  // form alone and the list of users (the long names in every script).
  pages.emplace_back("search", search_path("oom", WebFormat::Html));
  pages.emplace_back("search-form", search_path("", WebFormat::Html));
  pages.emplace_back("users", user_list_path(1, WebFormat::Html));
  ASSERT_EQ(pages.size(), 4 + 5 + std::size(owners) + 3);

  kit::HeadlessBrowser browser(kChromium, dir.file("profile"));
  ASSERT_TRUE(browser.started()) << browser.error();
  const std::string base = "http://127.0.0.1:" + std::to_string(server.endpoint().port);
  for (int width : {320, 390, 1280}) {
    for (const auto &[kind, path] : pages) {
      SCOPED_TRACE(kind + " " + path + " at " + std::to_string(width) + " px");
      ASSERT_TRUE(browser.load(base + path, width, width < 800 ? 800 : 900, width < 800)) << browser.error();
      nlohmann::json page = browser.evaluate(kMeasure);
      ASSERT_TRUE(page.is_object()) << browser.error();
      EXPECT_EQ(page["viewport"], width);
      EXPECT_EQ(page["scrollWidth"], width) << "the page is wider than the screen";
      EXPECT_GT(page["inside"], 0);
      EXPECT_EQ(page["outside"], nlohmann::json::array()) << "numbers out of sight";
      EXPECT_EQ(page["small"], nlohmann::json::array()) << "links too small to tap";
      EXPECT_EQ(page["overlaps"], nlohmann::json::array()) << "the plot's labels overlap";
      EXPECT_EQ(page["emptyHeaders"], 0);
      EXPECT_EQ(browser.pageErrors(), std::vector<std::string>{});
      if (kind == "box-ascii") {
        EXPECT_EQ(page["bars"], 25);
        EXPECT_GE(page["thinnest"].get<double>(), 1.5) << "a bar too thin to see";
        EXPECT_GE(page["lowest"].get<double>(), 3.0) << "a bar too low to see";
      }
      if (keep) {
        std::string png = browser.screenshot();
        EXPECT_FALSE(png.empty()) << browser.error();
        kit::writeFile(std::string(keep) + "/fit-" + kind + "-" + std::to_string(width) + ".png", png);
      }
    }
  }
}

}  // namespace
}  // namespace quintara
