// web_check_site DATABASE: fills a statistics database as a busy site's, for
// scripts/check-web to serve with quintara-server and check page by page.
// Prints one line per page kind, "KIND PATH", for the pages it made worth
// looking at.
//
// The site: a fleet of 465 boxes of 155 users in six groups, and two more
// users with many boxes: one named in Cyrillic (29 bytes) whose first box
// started 130 times over a year and a half, boots of weeks, hours and minutes.
// Reports go through the real report protocol to a server in this process
// whose clock runs from then to now, so the database ends as of today.
#include "fleet/fleet.h"
#include "protocol/web_paths.h"
#include "sample_reports.h"
#include "test_server.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace quintara {
namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kInterval = 600;  // the boxes report every ten minutes
constexpr int kHistoryBoots = 130;
constexpr int kFleetRounds = 3;

// "Radomirzvezdin7", in Cyrillic letters and one digit: 29 bytes.
const std::string kCyrillicUser =
    "\xD0\xA0\xD0\xB0\xD0\xB4\xD0\xBE\xD0\xBC\xD0\xB8\xD1\x80\xD0\xB7\xD0\xB2\xD0\xB5\xD0\xB7\xD0\xB4\xD0\xB8\xD0\xBD"
    "7";
// "Living room by the window".
const std::string kHistoryDescription =
    "\xD0\x93\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8\xD0\xBD\xD0\xB0\xD1\x8F \xD1\x83 \xD0\xBE\xD0\xBA\xD0\xBD\xD0\xB0";

// The length of the history box's boot `i`: weeks, hours or a quarter of an hour.
int64_t boot_length(int i) {
  if (i % 3 == 0) return (2 + i % 23) * kDay + i * 97;
  if (i % 3 == 1) return (1 + i % 11) * 3600 + i * 31;
  return 900 + i * 7;
}

void report(TestServer &server, const BoxReport &box) {
  HttpExchange exchange = http_get(server.endpoint(), box_target(box), ReadMode::SingleReceive);
  if (exchange.status != 200)
    throw std::runtime_error("a report of " + box.user + " was refused: " + exchange.reply.substr(0, 200));
}

BoxReport owned_box(const std::string &user, int index, int32_t group, const std::string &description) {
  BoxReport box;
  char mac[13];
  std::snprintf(mac, sizeof mac, "0209%02X%06X", static_cast<unsigned>(user.size()), static_cast<unsigned>(index));
  box.mac = mac;
  box.user = user, box.password = "pw-" + std::to_string(user.size()), box.group = group;
  box.os = index % 2 ? "Linux-2.6.18" : "Linux-2.6.9";
  box.description = description;
  return box;
}

// Copies the database, whole and consistent, to `path` while the server still holds it.
void copy_database(const std::string &from, const std::string &path) {
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + from);
  const std::string sql = "VACUUM INTO '" + path + "'";
  char *error = nullptr;
  int status = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  std::string why = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (status != SQLITE_OK) throw std::runtime_error("cannot write " + path + ": " + why);
}

void build_site(const std::string &path) {
  TestServer server;
  const int64_t today = std::time(nullptr);
  int64_t history = 0;
  for (int i = 0; i < kHistoryBoots; ++i) history += boot_length(i) + kInterval;

  // The history box: a report after each start and one at each end.
  BoxReport keeper = owned_box(kCyrillicUser, 0, 2, kHistoryDescription);
  int64_t start = today - history - kFleetRounds * kInterval;
  for (int i = 0; i < kHistoryBoots; ++i) {
    server.set_now(start + kInterval);
    keeper.uptime = kInterval;
    report(server, keeper);
    server.set_now(start + boot_length(i));
    keeper.uptime = boot_length(i);
    report(server, keeper);
    start += boot_length(i) + kInterval;
  }

  // The fleet, then the two users' other boxes, up for days, in the last
  // rounds: the last one now, so that every box is up on the pages.
  server.set_now(today - (kFleetRounds - 1) * kInterval);
  FleetOptions fleet;
  fleet.server = server.endpoint();
  fleet.boxes = 465;
  fleet.boxes_per_user = 3;
  fleet.groups = 6;
  fleet.threads = 2;
  const char *const kRooms[] = {"attic", "den", "workshop", "kitchen", "garage", "study", "porch"};
  std::vector<BoxReport> owned;
  for (int i = 1; i < 8; ++i) owned.push_back(owned_box(kCyrillicUser, i, 1 + i % 6, kRooms[i - 1]));
  for (int i = 0; i < 7; ++i) owned.push_back(owned_box("orvik", i, 1 + i % 6, std::string("orvik's ") + kRooms[i]));
  for (int round = 0; round < kFleetRounds; ++round) {
    fleet.first_round = round;
    FleetResult result = run_fleet(fleet);
    if (result.stored != fleet.boxes) throw std::runtime_error("the fleet's reports were not all stored");
    for (size_t i = 0; i < owned.size(); ++i) {
      owned[i].uptime = (3 + int64_t(i) * 5) * kDay + round * kInterval;
      report(server, owned[i]);
    }
    if (round + 1 < kFleetRounds) server.advance(kInterval);
  }
  keeper.uptime = kFleetRounds * kInterval;
  report(server, keeper);

  HttpExchange user = http_get(server.endpoint(), user_path(kCyrillicUser, WebFormat::Json), ReadMode::WholeReply);
  nlohmann::json listed = nlohmann::json::parse(reply_body(user.reply));
  std::string box;
  for (const nlohmann::json &entry : listed["boxes"])
    if (entry["description"] == kHistoryDescription) box = entry["id"];
  if (box.empty()) throw std::runtime_error("the history box is not on its user's page");

  copy_database(server.database(), path);
  std::printf("front %s\n", front_path(WebFormat::Html).c_str());
  std::printf("group %s\n", group_path(2, kDefaultListLength, WebFormat::Html).c_str());
  std::printf("user %s\n", user_path(kCyrillicUser, WebFormat::Html).c_str());
  std::printf("box %s\n", box_path(box, WebFormat::Html).c_str());
}

}  // namespace
}  // namespace quintara

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_check_site DATABASE (a new file)\n");
    return 2;
  }
  try {
    quintara::build_site(argv[1]);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "web_check_site: %s\n", error.what());
    return 1;
  }
  return 0;
}
