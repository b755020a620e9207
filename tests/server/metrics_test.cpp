// The metrics listener of quintara-server as a process: promtool accepts what
// it serves, its counts follow what the server does (scrape, act, scrape),
// it serves nothing but /metrics, and the public listener serves no metrics.
#include "model/defaults.h"
#include "protocol/report_fields.h"
#include "protocol/request_target.h"
#include "sample_reports.h"
#include "support/file_text.h"
#include "support/loopback_http_client.h"
#include "support/metric_samples.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "support/wait_until.h"
#include "test_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quintara {
namespace {

// Bounds every exchange and every waitUntil below.
constexpr int kTimeoutMs = 10000;
// Given to the server and used again by the limit step: this many connections from one address are
// held, one more is refused.
constexpr int kPerAddress = 3;  // --max-connections-per-address of the servers here

using Samples = kit::MetricSamples;

// quintara-server with its metrics on a loopback port of their own; groups
// made by reports stop at one, so a second group is refused.
struct MetricsServer {
  // Declared before the server, so the directory exists when server_command is built from it;
  // members start in this order.
  kit::ScratchDir dir;
  kit::ServerProcess server{
      server_command(dir.file("stats.db"), {"--metrics-listen", "127.0.0.1:0", "--max-groups", "1",
                                            "--max-connections-per-address", std::to_string(kPerAddress)})};
  // Read once the process has started; the tests treat zero or less as a listener that did not
  // come up.
  int metrics_port = server.metricsPort();

  // Any request to the metrics listener; a plain GET of /metrics unless another is given.
  kit::HttpResult scrape_reply(const std::string &request = kit::httpGet("/metrics")) {
    return kit::httpExchange(metrics_port, request, kTimeoutMs);
  }
  // A reply other than 200 is marked as a failure, but its body is still parsed.
  Samples scrape() {
    kit::HttpResult reply = scrape_reply();
    EXPECT_EQ(reply.status(), 200) << reply.received;
    return kit::metricSamples(reply.body());
  }
  // Goes to the public listener and keeps only the status.
  int get(const std::string &target, const std::vector<std::string> &fields = {}) {
    return kit::httpExchange(server.port(), kit::httpGet(target, fields), kTimeoutMs).status();
  }
};

const std::string kStored = "quintara_reports_stored_total";
// One count per transaction of the group-commit writer, however many reports it held.
const std::string kBatches = "quintara_commit_batch_reports_count";
const std::string kCommits = "quintara_commit_duration_seconds_count";
const std::string kOpen = "quintara_connections_open";

// Series names written as they appear in a scrape: refused("password") gives
// quintara_reports_refused_total{reason="password"}.
std::string refused(const std::string &reason) { return "quintara_reports_refused_total{reason=\"" + reason + "\"}"; }
std::string served(const std::string &kind) { return "quintara_documents_served_total{kind=\"" + kind + "\"}"; }
std::string hits(const std::string &kind) { return "quintara_document_cache_hits_total{kind=\"" + kind + "\"}"; }
std::string hashes(const std::string &purpose) { return "quintara_password_hashes_total{purpose=\"" + purpose + "\"}"; }

TEST(Metrics, PromtoolAcceptsTheScrape) {
  // Skipped, not failed, where promtool is missing.
  if (!kit::installed("promtool")) GTEST_SKIP() << "promtool is not installed (package prometheus)";
  MetricsServer m;
  ASSERT_GT(m.metrics_port, 0) << m.server.errors();
  // Something in every family: a stored report, a refused one, a page.
  ASSERT_EQ(report_status(endpoint_of(m.server), sample_box("00A0C9000001", "mira")), 200);
  // The third argument asks for group 7; with --max-groups 1 and one group already made, the
  // report is refused with 404.
  ASSERT_EQ(report_status(endpoint_of(m.server), sample_box("00A0C9000002", "mira", 7)), 404);
  ASSERT_EQ(m.get("/api/v1/summary"), 200);

  kit::HttpResult reply = m.scrape_reply();
  ASSERT_EQ(reply.status(), 200);
  EXPECT_NE(reply.responses.front().head.find("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"),
            std::string::npos)
      << reply.responses.front().head;
  kit::writeFile(m.dir.file("scrape.txt"), reply.body());
  // The file's path goes to sh as "$1", a separate argument, so the shell never parses it.
  kit::CommandResult check =
      kit::runCommand({"sh", "-c", "exec promtool check metrics < \"$1\"", "sh", m.dir.file("scrape.txt")});
  EXPECT_EQ(check.status, 0) << check.out << check.err << reply.body();
  // promtool passes an empty page too: the families must be there.
  Samples samples = kit::metricSamples(reply.body());
  EXPECT_EQ(samples[kStored], 1);
  EXPECT_EQ(samples[refused("max_groups")], 1);
  // The +Inf bucket counts every transaction: both reports went through the writer, the refused
  // one included.
  EXPECT_EQ(samples["quintara_commit_batch_reports_bucket{le=\"+Inf\"}"], 2);
  EXPECT_GT(samples["quintara_database_bytes"], 0);
}

// One thing done to the server and how the counts must move; every counter
// not named must stay where it was.
struct Step {
  // moves maps a series name to the change it must show across the step.
  const char *what;
  std::function<void(MetricsServer &)> act;
  Samples moves;
};

TEST(Metrics, CountsFollowWhatTheServerDoes) {
  // Group 2 with an uptime of 5000; the later steps build their reports from this one.
  const BoxReport mira = sample_box("00A0C9000001", "mira", 2, 5000);
  // Makes a step's action that sends the box and expects the status; box and status are copied
  // into it.
  auto report = [](BoxReport box, int status) {
    return [box, status](MetricsServer &m) { EXPECT_EQ(report_status(endpoint_of(m.server), box), status); };
  };
  BoxReport wrong_password = mira;
  wrong_password.password = "not-mira";
  // The same MAC under another user name, refused as a box owned by someone else.
  BoxReport taken = mira;
  taken.user = "tomas";
  // 30 times 31557600 gives 946728000 seconds of uptime, refused under reason uptime.
  BoxReport ancient = sample_box("00A0C9000003", "mira", 2, 30 * 31557600LL);
  // Sockets of the limit step; captured by reference, so they outlive its action.
  std::vector<int> held;

  // The order matters: the first step makes user mira and group 2, which later steps report to and
  // fetch pages of, and a fifth group is then past --max-groups.
  const Step steps[] = {
      {"a new user's first box",
       report(mira, 200),
       {{kStored, 1}, {hashes("new_user"), 1}, {kBatches, 1}, {kCommits, 1}}},
      {"a wrong password",
       report(wrong_password, 403),
       {{refused("password"), 1}, {hashes("check"), 1}, {kBatches, 1}, {kCommits, 1}}},
      {"the box under another user name",
       report(taken, 403),
       {{refused("ownership"), 1}, {kBatches, 1}, {kCommits, 1}}},
      {"an uptime of 30 years", report(ancient, 403), {{refused("uptime"), 1}, {kBatches, 1}, {kCommits, 1}}},
      {"a group past --max-groups",
       report(sample_box("00A0C9000004", "mira", 5), 404),
       {{refused("max_groups"), 1}, {kBatches, 1}, {kCommits, 1}}},
      {"a report that is not Base64",
       [](MetricsServer &m) { EXPECT_EQ(m.get(std::string(kReportPath) + "?!!!"), 400); },
       {{refused("bad_request"), 1}}},
      {"a wrong check key",
       [&mira](MetricsServer &m) { EXPECT_EQ(m.get(report_target(compose_report_query(mira, "00000000"))), 403); },
       {{refused("check_key"), 1}}},
      {"a statistics document twice",
       [](MetricsServer &m) {
         // The same document twice: two served, and the second comes from the cache.
         EXPECT_EQ(m.get("/getXML.php?group=2&limit=13"), 200);
         EXPECT_EQ(m.get("/getXML.php?group=2&limit=13"), 200);
       },
       {{served("xml"), 2}, {hits("xml"), 1}}},
      {"a page and its JSON",
       [](MetricsServer &m) {
         // The page twice, its JSON once: the JSON counts under its own kind and makes no page
         // hit.
         EXPECT_EQ(m.get("/groups/2"), 200);
         EXPECT_EQ(m.get("/api/v1/groups/2"), 200);
         EXPECT_EQ(m.get("/groups/2"), 200);
       },
       {{served("page"), 2}, {served("json"), 1}, {hits("page"), 1}}},
      {"the stylesheet", [](MetricsServer &m) { EXPECT_EQ(m.get("/style.css"), 200); }, {{served("stylesheet"), 1}}},
      {"a badge twice and a feed",
       [](MetricsServer &m) {
         EXPECT_EQ(m.get("/badges/users/mira.svg"), 200);
         EXPECT_EQ(m.get("/badges/users/mira.svg"), 200);
         EXPECT_EQ(m.get("/feeds/groups/2.atom"), 200);
       },
       {{served("badge"), 2}, {hits("badge"), 1}, {served("feed"), 1}}},
      {"the stylesheet in gzip, then a copy still current",
       [](MetricsServer &m) {
         EXPECT_EQ(m.get("/style.css", {"Accept-Encoding: gzip"}), 200);
         // If-None-Match: * is answered 304 and counted as not modified; no served count moves for
         // it.
         EXPECT_EQ(m.get("/groups/2", {"If-None-Match: *"}), 304);
       },
       {{served("stylesheet"), 1},
        {"quintara_documents_compressed_total", 1},
        {"quintara_documents_not_modified_total", 1}}},
      {"a page that does not exist", [](MetricsServer &m) { EXPECT_EQ(m.get("/groups/99"), 404); }, {}},
      {"one connection past the per-address limit",
       [&held](MetricsServer &m) {
         for (int i = 0; i <= kPerAddress; ++i) held.push_back(kit::connectLoopback(m.server.port(), "127.0.0.9"));
         // The last is accepted and closed at once: its read sees the end.
         char byte;
         // A read of 0 bytes is the end of the stream: the server closed this one.
         EXPECT_EQ(read(held.back(), &byte, 1), 0);
         // The gauge reaching exactly kPerAddress shows that the refused connection is not counted
         // as open.
         EXPECT_TRUE(kit::waitUntil([&m] { return m.scrape()[kOpen] == kPerAddress; }, kTimeoutMs));
         for (int fd : held) close(fd);
       },
       {{"quintara_connections_refused_total{limit=\"per_address\"}", 1}}},
  };

  MetricsServer m;
  ASSERT_GT(m.metrics_port, 0) << m.server.errors();
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    Samples before = m.scrape();
    step.act(m);
    // Every connection of the step has closed; nothing else moves the counts.
    ASSERT_TRUE(kit::waitUntil([&m] { return m.scrape()[kOpen] == 0; }, kTimeoutMs));
    Samples after = m.scrape();
    // No series may appear or vanish: each labelled series is in the scrape before it is first
    // counted.
    ASSERT_EQ(after.size(), before.size());
    for (const auto &[series, value] : after) {
      // Counters are told by name, histogram counts included; gauges such as the open connections
      // or database bytes may change freely.
      bool counter = series.find("_total") != std::string::npos || series.find("_count") != std::string::npos;
      auto moved = step.moves.find(series);
      if (moved != step.moves.end()) {
        EXPECT_EQ(value - before[series], moved->second) << series;
      } else if (counter) {
        EXPECT_EQ(value, before[series]) << series;
      }
    }
    // Each named series must be in the scrape, so that a misspelt one does not pass as unchanged.
    for (const auto &[series, delta] : step.moves) EXPECT_EQ(after.count(series), 1u) << series;
  }
  Samples last = m.scrape();
  EXPECT_GT(last["quintara_database_bytes"], 0);
  EXPECT_GT(last["quintara_wal_bytes"], 0);
  // Five transactions of one report each.
  EXPECT_EQ(last["quintara_commit_batch_reports_bucket{le=\"1\"}"], 5);
  EXPECT_EQ(last["quintara_commit_batch_reports_sum"], 5);
}

TEST(Metrics, EachListenerServesOnlyItsOwn) {
  MetricsServer m;
  ASSERT_GT(m.metrics_port, 0) << m.server.errors();
  // The public listener has no /metrics.
  EXPECT_EQ(m.get("/metrics"), 404);

  const BoxReport box = sample_box("00A0C9000001", "mira");
  // Everything the public listener serves, a report target and /metrics/ with a slash among them,
  // is 404 on the metrics listener.
  for (const std::string &target : {std::string("/"), std::string("/getXML.php?group=2"), std::string("/style.css"),
                                    std::string("/api/v1/summary"), box_target(box), std::string("/metrics/")}) {
    EXPECT_EQ(m.scrape_reply(kit::httpGet(target)).status(), 404) << target;
  }
  kit::HttpResult post = m.scrape_reply("POST /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
  // The path is known but only GET is, so a POST gets 405 rather than 404.
  EXPECT_EQ(post.status(), 405);
  // The report sent to the metrics listener was neither stored nor refused.
  Samples samples = m.scrape();
  EXPECT_EQ(samples[kStored], 0);
  EXPECT_EQ(samples[kBatches], 0);
  EXPECT_EQ(samples[served("xml")] + samples[served("stylesheet")] + samples[served("json")] + samples[served("page")],
            0);
}

TEST(Metrics, ListenerKeepsItsConnectionsBounded) {
  MetricsServer m;
  ASSERT_GT(m.metrics_port, 0) << m.server.errors();
  // Every slot taken by a connection that sends nothing, each from an
  // address of its own so that the per-address limit is not the one met.
  std::vector<pollfd> held;
  for (int i = 0; i < kMetricsListenerConnections; ++i) {
    // Each connection comes from its own loopback address, 100 onward, so the limit met is the
    // listener's, not the per-address one.
    int fd = kit::connectLoopback(m.metrics_port, kit::loopbackAddress(static_cast<uint32_t>(100 + i)));
    ASSERT_GE(fd, 0);
    held.push_back({fd, POLLIN, 0});
  }
  // No event within 300 ms: no held connection was closed or answered.
  EXPECT_EQ(poll(held.data(), held.size(), 300), 0) << "a connection within the bound was closed";
  // A scraper past the bound is answered, in the place of one that waits.
  kit::HttpResult past = kit::httpExchange(m.metrics_port, kit::httpGet("/metrics"), kTimeoutMs,
                                           kit::ReadUntil::FirstResponse, kit::loopbackAddress(200));
  EXPECT_EQ(past.status(), 200);
  // Exactly one held connection becomes readable: one idle connection was closed to make room for
  // the scraper.
  ASSERT_EQ(poll(held.data(), held.size(), kTimeoutMs), 1);
  for (const pollfd &each : held) {
    if (each.revents == 0) continue;
    char byte;
    // The server closed it: the read sees the end of the stream.
    EXPECT_EQ(read(each.fd, &byte, 1), 0);
  }
  for (const pollfd &each : held) close(each.fd);
}

}  // namespace
}  // namespace quintara
