// What a report may do, against quintara-server as a process: groups only
// the groups file names or the bound allows, a box stays with its first
// account, uptimes grow no faster than time, and wrong passwords and new
// boxes are limited per user name and per client address (127.0.0.N).
#include "protocol/report_fields.h"
#include "sample_reports.h"
#include "store/sqlite_handle.h"
#include "support/loopback_http_client.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "test_server.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quintara {
namespace {

constexpr int kReplyTimeoutMs = 10000;

struct Step {
  std::string source;  // the client's address
  BoxReport report;
  int status;
};

// A report from a client address: its reply's status and its Retry-After
// header's value (0 when there is none).
struct Answer {
  int status = 0;
  long retry_after = 0;
};

Answer send_from(int port, const std::string &source, const BoxReport &report) {
  kit::HttpResult result =
      kit::httpExchange(port, kit::httpGet(box_target(report)), kReplyTimeoutMs, kit::ReadUntil::FirstResponse, source);
  Answer answer;
  answer.status = result.status();
  constexpr std::string_view kRetryAfter = "\r\nRetry-After: ";
  if (!result.responses.empty()) {
    const std::string &head = result.responses.front().head;
    size_t at = head.find(kRetryAfter);
    if (at != std::string::npos) answer.retry_after = std::stol(head.substr(at + kRetryAfter.size()));
  }
  return answer;
}

BoxReport box(const std::string &mac, const std::string &user, int32_t group, int64_t uptime,
              const std::string &password = "") {
  BoxReport report = sample_box(mac, user, group, uptime);
  if (!password.empty()) report.password = password;
  return report;
}

// `count` steps from one address, the i-th made by make(i).
template <typename Make>
std::vector<Step> repeated(int count, Make make) {
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) steps.push_back(make(i));
  return steps;
}

std::vector<Step> joined(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (std::vector<Step> &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The groups the summary lists, by number.
std::vector<int> listed_groups(int port) {
  kit::HttpResult summary = kit::httpExchange(port, kit::httpGet("/api/v1/summary"), kReplyTimeoutMs);
  auto json = nlohmann::json::parse(summary.body(), nullptr, false);
  std::vector<int> ids;
  if (json.is_discarded() || !json.contains("group_list")) return {-1};
  for (const auto &group : json["group_list"]) ids.push_back(group.value("id", -1));
  return ids;
}

// The stored owner and uptime of the box with that MAC: ("", -1) when none.
std::pair<std::string, int64_t> stored_box(const std::string &database, const std::string &mac) {
  SqliteConnection db(database);
  SqliteStatement row(db, "SELECT user_name, uptime FROM boxes WHERE mac = ?1");
  row.bind(1, std::string_view(mac));
  if (!row.step()) return {"", -1};
  return {row.text(0), row.integer(1)};
}

std::string mac_of(int number) {
  char mac[13];
  std::snprintf(mac, sizeof mac, "0042%08X", static_cast<unsigned>(number));
  return mac;
}

struct Sequence {
  const char *what;
  std::vector<std::string> options;
  std::string groups_file;  // lines of the groups file; none when empty
  std::vector<Step> steps;
  std::string mac;  // the box whose stored state is checked afterwards
  std::string owner;
  int64_t uptime;
  std::vector<int> groups;  // listed afterwards
};

TEST(ReportPolicy, EachReportGetsItsStatusAndStoresOnlyWhatItMay) {
  const std::string a = "127.0.0.2", b = "127.0.0.3", c = "127.0.0.4", exempt = "127.0.0.7";
  const int64_t twenty_years = 20 * 31557600LL;
  const Sequence sequences[] = {
      {"a new group beyond the bound",
       {"--max-groups", "2"},
       "",
       {{a, box(mac_of(1), "alder", 1, 100), 200},
        {a, box(mac_of(2), "alder", 2, 100), 200},
        {a, box(mac_of(3), "alder", 3, 100), 404},
        {b, box(mac_of(4), "birch", 3, 100), 404},
        {b, box(mac_of(4), "birch", 1, 100), 200}},
       mac_of(3),
       "",
       -1,
       {1, 2}},
      {"a group outside the groups file",
       {},
       "1 Alpha\n5 Five\n",
       {{a, box(mac_of(1), "alder", 5, 100), 200},
        {a, box(mac_of(2), "alder", 2, 100), 404},
        {a, box(mac_of(3), "alder", 1, 100), 200}},
       mac_of(2),
       "",
       -1,
       {1, 5}},
      {"another account's MAC",
       {},
       "",
       {{a, box(mac_of(1), "alder", 7, 5000), 200},
        {b, box(mac_of(1), "birch", 7, 6000), 403},
        {b, box(mac_of(1), "birch", 8, 6000), 403},
        {a, box(mac_of(1), "alder", 7, 5100), 200}},
       mac_of(1),
       "alder",
       5100,
       {7}},
      {"an impossible uptime",
       {"--uptime-slack-s", "100"},
       "",
       {{a, box(mac_of(1), "alder", 7, 5000), 200},
        {a, box(mac_of(1), "alder", 7, 5000 + 100 + 60), 403},
        {a, box(mac_of(2), "alder", 7, twenty_years + 1), 403},
        {a, box(mac_of(2), "alder", 7, twenty_years), 200}},
       mac_of(1),
       "alder",
       5000,
       {7}},
      {"an uptime just inside the slack, once a boot",
       {"--uptime-slack-s", "100"},
       "",
       {{a, box(mac_of(1), "alder", 7, 5000), 200},
        {a, box(mac_of(1), "alder", 7, 5100), 200},
        {a, box(mac_of(1), "alder", 7, 5200), 403},
        // A lower uptime is a new boot, which started after the last report.
        {a, box(mac_of(1), "alder", 7, 3000), 403},
        {a, box(mac_of(1), "alder", 7, 50), 200}},
       mac_of(1),
       "alder",
       50,
       {7}},
      {"wrong passwords past the limits of a user and of an address, then the right one",
       {},
       "",
       joined({{{a, box(mac_of(1), "rowan", 6, 5000), 200}, {c, box(mac_of(2), "sorrel", 6, 5000), 200}},
               repeated(10,
                        [&](int i) {
                          return Step{a, box(mac_of(1), "rowan", 6, 5000, "guess" + std::to_string(i)), 403};
                        }),
               {{b, box(mac_of(1), "rowan", 6, 5000, "guess-b"), 429},
                {a, box(mac_of(2), "sorrel", 6, 5000, "guess-s"), 429},
                {c, box(mac_of(2), "sorrel", 6, 5000, "guess-c"), 403},
                {b, box(mac_of(1), "rowan", 6, 5060), 200}}}),
       mac_of(1),
       "rowan",
       5060,
       {6}},
      {"registrations past the limit",
       {},
       "",
       joined({repeated(20,
                        [&](int i) {
                          return Step{a, box(mac_of(i), "newcomer" + std::to_string(i), 3, 100), 200};
                        }),
               {{a, box(mac_of(20), "newcomer20", 3, 100), 429},
                {a, box(mac_of(21), "newcomer0", 3, 100), 429},
                {a, box(mac_of(0), "newcomer0", 3, 160), 200},
                {b, box(mac_of(20), "newcomer20", 3, 100), 200}}}),
       mac_of(21),
       "",
       -1,
       {3}},
      {"an exempt address: no per-address limit, but the user's",
       {"--exempt-address", "127.0.0.6/31"},
       "",
       joined({repeated(25,
                        [&](int i) {
                          return Step{exempt, box(mac_of(i), "fleet" + std::to_string(i), 3, 100), 200};
                        }),
               repeated(10,
                        [&](int i) {
                          return Step{exempt, box(mac_of(0), "fleet0", 3, 100, "g" + std::to_string(i)), 403};
                        }),
               {{exempt, box(mac_of(0), "fleet0", 3, 100, "g-last"), 429},
                {exempt, box(mac_of(0), "fleet0", 3, 160), 200}}}),
       mac_of(24),
       "fleet24",
       100,
       {3}},
  };
  for (const Sequence &sequence : sequences) {
    SCOPED_TRACE(sequence.what);
    kit::ScratchDir dir;
    std::vector<std::string> options = sequence.options;
    if (!sequence.groups_file.empty()) options.insert(options.end(), {"-g", dir.write("groups", sequence.groups_file)});
    kit::ServerProcess server(server_command(dir.file("stats.db"), options));
    for (size_t i = 0; i < sequence.steps.size(); ++i) {
      const Step &step = sequence.steps[i];
      Answer answer = send_from(server.port(), step.source, step.report);
      EXPECT_EQ(answer.status, step.status) << "step " << i << ": " << step.report.user << " from " << step.source;
      // Every refusal of a limit says when to come again, and only those.
      if (answer.status == 429)
        EXPECT_GT(answer.retry_after, 0) << "step " << i;
      else
        EXPECT_EQ(answer.retry_after, 0) << "step " << i;
    }
    EXPECT_EQ(stored_box(dir.file("stats.db"), sequence.mac), std::make_pair(sequence.owner, sequence.uptime));
    EXPECT_EQ(listed_groups(server.port()), sequence.groups);
    server.stop(SIGTERM);
  }
}

// The server as the operator runs it, logging its refusals.
kit::ChildOptions logging_server_command(const std::string &database, const std::vector<std::string> &options) {
  kit::ChildOptions command = server_command(database, options);
  command.argv.erase(command.argv.begin() + 1);  // the "-q"
  return command;
}

TEST(ReportPolicy, AGuesserPastTheLimitIsLoggedByAddressForABanTool) {
  kit::ScratchDir dir;
  kit::ServerProcess server(logging_server_command(dir.file("stats.db"), {"--wrong-passwords-per-address", "2"}));
  ASSERT_EQ(send_from(server.port(), "127.0.0.1", box(mac_of(1), "rowan", 6, 5000)).status, 200);
  for (int i = 0; i < 3; ++i)
    send_from(server.port(), "127.0.0.9", box(mac_of(1), "rowan", 6, 5000, "g" + std::to_string(i)));
  // Each refusal is logged before its reply leaves.
  const std::string log = server.errors();
  server.stop(SIGTERM);

  // A ban tool's pattern, "ADDRESS: 429 wrong password (limit reached)" at
  // the start of a line, finds the guesser's address, and only once: at the
  // refusal past the limit.
  constexpr std::string_view kRefusal = ": 429 wrong password (limit reached)";
  std::vector<std::string> banned;
  for (size_t start = 0, end; start < log.size(); start = end + 1) {
    end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    size_t at = line.find(kRefusal);
    if (at != std::string::npos && at > 0 && line.find_first_of(" \t") > at) banned.push_back(line.substr(0, at));
  }
  EXPECT_EQ(banned, std::vector<std::string>{"127.0.0.9"}) << log;
}

TEST(ReportPolicy, TheLimitsForgetTheLeastRecentClientPastTheirBound) {
  kit::ScratchDir dir;
  kit::ServerProcess server(
      server_command(dir.file("stats.db"), {"--max-tracked-clients", "2", "--wrong-passwords-per-address", "2"}));
  const int port = server.port();
  for (int user = 1; user <= 4; ++user)
    ASSERT_EQ(send_from(port, "127.0.0.1", box(mac_of(user), "user" + std::to_string(user), 6, 5000)).status, 200);
  auto guess = [&](const std::string &source, int user) {
    return send_from(port, source, box(mac_of(user), "user" + std::to_string(user), 6, 5000, "guess-" + source)).status;
  };
  EXPECT_EQ(guess("127.0.0.2", 1), 403);
  EXPECT_EQ(guess("127.0.0.2", 2), 403);
  EXPECT_EQ(guess("127.0.0.2", 3), 429);  // the address spent its two
  EXPECT_EQ(guess("127.0.0.3", 3), 403);
  EXPECT_EQ(guess("127.0.0.4", 4), 403);
  // Two other addresses came since: the first one's count was forgotten.
  EXPECT_EQ(guess("127.0.0.2", 3), 403);
}

TEST(ReportPolicy, GroupsBeyondTheFileOrTheBoundAreSetAsideAtStart) {
  kit::ScratchDir dir;
  const std::string database = dir.file("stats.db");
  {
    kit::ServerProcess server(server_command(database));
    int number = 0;
    for (int group : {1, 2, 2, 3, 3, 3})
      ASSERT_EQ(send_from(server.port(), "127.0.0.1", box(mac_of(++number), "alder", group, 100)).status, 200);
    EXPECT_EQ(listed_groups(server.port()), (std::vector<int>{1, 2, 3}));
    server.stop(SIGTERM);
  }
  {
    // Without a file, the bound keeps the groups with the most boxes.
    kit::ServerProcess server(server_command(database, {"--max-groups", "2"}));
    EXPECT_EQ(listed_groups(server.port()), (std::vector<int>{2, 3}));
    EXPECT_EQ(send_from(server.port(), "127.0.0.1", box(mac_of(1), "alder", 1, 160)).status, 404);
    server.stop(SIGTERM);
  }
  {
    // With one, its groups are all there are; a group that comes back counts
    // the boxes it kept.
    kit::ServerProcess server(server_command(database, {"-g", dir.write("groups", "1 Alpha\n3 Gamma\n")}));
    EXPECT_EQ(listed_groups(server.port()), (std::vector<int>{1, 3}));
    EXPECT_EQ(send_from(server.port(), "127.0.0.1", box(mac_of(2), "alder", 2, 160)).status, 404);
    EXPECT_EQ(send_from(server.port(), "127.0.0.1", box(mac_of(1), "alder", 1, 160)).status, 200);
    kit::HttpResult summary = kit::httpExchange(server.port(), kit::httpGet("/api/v1/summary"), kReplyTimeoutMs);
    auto json = nlohmann::json::parse(summary.body(), nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << summary.body();
    EXPECT_EQ(json["group_list"][0].value("description", ""), "Alpha");
    EXPECT_EQ(json["group_list"][0].value("boxes", -1), 1);
    EXPECT_EQ(json["group_list"][1].value("boxes", -1), 3);
    server.stop(SIGTERM);
  }
}

}  // namespace
}  // namespace quintara
