// The pages in a real browser: headless Chromium loads them from a running
// server filled with a fleet and one box with a history of boots, builds
// their DOM and takes screenshots at a phone's and a desktop's width.
// QUINTARA_SCREENSHOT_DIR keeps the screenshots for a person to look at.
#include "fleet/fleet.h"
#include "fleet/report_client.h"
#include "protocol/report_fields.h"
#include "sample_reports.h"
#include "support/child_process.h"
#include "support/file_text.h"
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
  options.argv = {kChromium,
                  "--headless",
                  "--no-sandbox",
                  "--disable-gpu",
                  "--disable-quic",
                  "--no-first-run",
                  "--disable-background-networking",
                  "--disable-component-update",
                  "--disable-sync",
                  "--hide-scrollbars",
                  "--user-data-dir=" + profile,
                  "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                  what,
                  url};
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
