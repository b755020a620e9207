// quintara-server beside its anchors, each pair measured in the same run on
// this machine:
// - reports per second with a million boxes in the database, the simulated
//   fleet on the same machine, beside one SQLite transaction per report (the
//   store's own code, same disk, same pragmas, same log checkpoints) both in
//   this process without HTTP and as the same server committing each report
//   alone (--reports-per-transaction 1), beside the same server counting its
//   metrics (--metrics-listen), and beside the HTTP ceiling: nginx answering
//   the same requests with a fixed reply;
// - what counting the metrics costs a report, measured directly;
// - documents per second (the top 100 of a group, keep-alive) beside nginx
//   serving the same bytes as a static file, both loaded by wrk alike;
// - pages per second over the server's own TLS beside nginx serving the same
//   bytes with the same certificate, on kept connections and with a
//   handshake per request;
// - the latency of a normal request while 1,000 slow connections are open,
//   beside the same requests without them;
// - the server's peak RSS during the report runs;
// - with -S, a search of the web (users and boxes by a part of their name or
//   description) with a million boxes in the database beside the same search
//   by a scan (LIKE '%...%'), and ordinary reports with the search's index
//   kept by its triggers beside the same reports without them.
#include "fleet/fleet.h"
#include "fleet/report_client.h"
#include "metrics/server_metrics.h"
#include "protocol/request_target.h"
#include "service/stats_service.h"
#include "store/box_names.h"
#include "store/password_hash.h"
#include "store/sqlite_handle.h"
#include "store/stats_store.h"
#include "support/child_process.h"
#include "support/file_size_watch.h"
#include "support/loopback_ports.h"
#include "support/metric_samples.h"
#include "support/nginx_process.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "support/slow_clients.h"
#include "support/test_certificate.h"

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kReportsGoal = 10000;  // reports/s: 6 times what a million boxes every 600 s send
constexpr double kDocumentsGoal = 0.8;  // of nginx
constexpr double kTlsPagesGoal = 0.8;   // of nginx
constexpr double kCeilingGoal = 0.7;    // reports/s, of nginx answering them without storing them
constexpr double kCountingGoal = 0.02;  // of a report's time, for counting the metrics
constexpr double kMedianGoalMs = 100;   // with the slow connections open
constexpr double kWorstGoalMs = 1000;

struct Settings {
  std::string server_binary = QUINTARA_SERVER_BINARY;
  std::string work_dir;  // where the databases go; the system's temporary folder when empty
  int boxes = 1000000;
  int boxes_per_user = 10;
  int groups = 10;
  int measured_boxes = 60000;
  int fleet_threads = 32;
  int server_threads = 2;
  int wrk_seconds = 10;
  int wrk_connections = 32;
  int slow_connections = 1000;
  bool tls_only = false;     // only the TLS pages pairing
  bool search_only = false;  // only the search pairing
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

quintara::FleetOptions fleet_of(const Settings &settings, int boxes) {
  quintara::FleetOptions fleet;
  fleet.boxes = boxes;
  fleet.boxes_per_user = settings.boxes_per_user;
  fleet.groups = settings.groups;
  fleet.threads = settings.fleet_threads;
  return fleet;
}

// The database with every box's first report, written directly: the
// store makes the schema, then the rows go in by plain inserts in one
// transaction with the boxes' indexes dropped, and the indexes are made
// again from their own definitions (sorting beats a million random inserts).
void populate(const Settings &settings, const std::string &database, int64_t now) {
  auto started = Clock::now();
  std::vector<quintara::SimulatedBox> fleet = quintara::make_fleet(fleet_of(settings, settings.boxes));
  { quintara::StatsStore schema(database); }

  // One Argon2id hash per user, made on every core.
  std::vector<const quintara::SimulatedBox *> first_box_of_user;
  for (size_t i = 0; i < fleet.size(); i += static_cast<size_t>(settings.boxes_per_user))
    first_box_of_user.push_back(&fleet[i]);
  std::vector<std::string> hashes(first_box_of_user.size());
  std::vector<std::thread> hashers;
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < cores; ++t)
    hashers.emplace_back([&, t] {
      for (size_t u = t; u < hashes.size(); u += cores)
        hashes[u] = quintara::hash_password(first_box_of_user[u]->identity.password);
    });
  for (std::thread &hasher : hashers) hasher.join();

  quintara::SqliteConnection db(database);
  std::vector<std::string> index_definitions;
  {
    quintara::SqliteStatement indexes(
        db, "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'boxes' AND sql IS NOT NULL");
    std::vector<std::string> names;
    while (indexes.step()) {
      names.push_back(indexes.text(0));
      index_definitions.push_back(indexes.text(1));
    }
    for (const std::string &name : names) db.execute(("DROP INDEX " + name).c_str());
  }
  db.execute("PRAGMA synchronous=OFF");
  db.execute("BEGIN");
  {
    quintara::SqliteStatement user(db, "INSERT INTO users(name, password_hash, registered) VALUES(?1, ?2, ?3)");
    for (size_t u = 0; u < hashes.size(); ++u) {
      user.bind(1, first_box_of_user[u]->identity.user).bind(2, hashes[u]).bind(3, now).step();
      user.reset();
    }
    quintara::SqliteStatement group(db, "INSERT OR IGNORE INTO groups(id, description) VALUES(?1, 'Group ' || ?1)");
    quintara::SqliteStatement box(
        db,
        "INSERT INTO boxes(mac, user_name, group_id, uptime, record, os, description, reboots, "
        "first_seen, last_seen, web_name, boot_started) VALUES(?1, ?2, ?3, ?4, ?4, ?5, ?6, 0, ?7, ?7, ?8, ?7 - ?4)");
    for (const quintara::SimulatedBox &simulated : fleet) {
      quintara::BoxReport report = quintara::fleet_report(simulated, 0, 1);
      group.bind(1, report.group).step();
      group.reset();
      box.bind(1, report.mac).bind(2, report.user).bind(3, report.group).bind(4, report.uptime);
      box.bind(5, report.os).bind(6, report.description).bind(7, now).bind(8, quintara::new_box_name()).step();
      box.reset();
    }
  }
  db.execute("COMMIT");
  for (const std::string &definition : index_definitions) db.execute(definition.c_str());
  db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
  std::printf("database:  %d boxes of %zu users in %d groups written in %.0f s, %.0f MiB\n", settings.boxes,
              hashes.size(), settings.groups, seconds_since(started), kit::fileSize(database) / double(1 << 20));
}

// The naive anchor: one transaction per report, in one thread, with the
// same store (same statements, pragmas and log checkpoints) on a copy of the
// database.
double naive_round(quintara::StatsStore &store, const std::vector<quintara::SimulatedBox> &fleet, int round,
                   int64_t now) {
  auto started = Clock::now();
  for (const quintara::SimulatedBox &box : fleet) store.record_report(quintara::fleet_report(box, round, 1), now);
  return fleet.size() / seconds_since(started);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// wrk's "Requests/sec", or 0; `header` is sent with every request when given.
double wrk_rate(const Settings &settings, const std::string &url, const std::string &header = "") {
  std::vector<std::string> argv = {"wrk", "-t1", "-c" + std::to_string(settings.wrk_connections),
                                   "-d" + std::to_string(settings.wrk_seconds) + "s", url};
  if (!header.empty()) argv.insert(argv.end() - 1, {"-H", header});
  kit::CommandResult run = kit::runCommand(argv, (settings.wrk_seconds + 30) * 1000);
  size_t at = run.out.find("Requests/sec:");
  return at == std::string::npos ? 0 : std::atof(run.out.c_str() + at + 13);
}

// Two passes of wrk on our address and then nginx's, so that both meet the
// same load of the machine: the best rate of each, ours first. `what` follows
// the pass number in the lines printed.
std::pair<double, double> best_of_two(const Settings &settings, const std::string &ours, const std::string &theirs,
                                      const std::string &header, const std::string &what) {
  double ours_best = 0, theirs_best = 0;
  for (int pass = 0; pass < 2; ++pass) {
    double a = wrk_rate(settings, ours, header);
    double b = wrk_rate(settings, theirs, header);
    std::printf("           pass %d%s: quintara-server %.0f/s, nginx %.0f/s\n", pass + 1, what.c_str(), a, b);
    ours_best = std::max(ours_best, a);
    theirs_best = std::max(theirs_best, b);
  }
  return {ours_best, theirs_best};
}

// nginx and wrk from Debian, installed when missing; empty, or why not.
std::string install_load_tools() {
  if (kit::installed("nginx") && kit::installed("wrk")) return "";
  std::printf("installing nginx-light and wrk (apt-get) for the documents pairing...\n");
  kit::ChildOptions install;
  install.argv = {"apt-get", "install", "-y", "-q", "nginx-light", "wrk"};
  install.env = {"DEBIAN_FRONTEND=noninteractive"};
  kit::runCommand(install, 600000);
  if (kit::installed("nginx") && kit::installed("wrk")) return "";
  return "nginx or wrk is missing and apt-get could not install them (needs root and the package sources)";
}

// nginx from Debian on a free loopback port, its files in a scratch folder
// of their own, with `workers` worker processes and `server_body` inside its
// one server block; stopped when this goes (its master ends its workers when
// told to stop, not when killed).
// nginx from the test kit with one server block on a free loopback port,
// beside our server; throws std::runtime_error when it does not start.
class ScratchNginx {
 public:
  ScratchNginx(const kit::ScratchDir &scratch, const std::string &name, int workers, const std::string &server_body)
      : port_(kit::unusedLoopbackPort()), process_(scratch.file(name), [&] {
          kit::NginxConfig config;
          config.workers = workers;
          config.http =
              "  keepalive_requests 100000000;\n  default_type \"text/xml; charset=UTF-8\";\n"
              "  server { listen 127.0.0.1:" +
              std::to_string(port_) + "; " + server_body + " }\n";
          config.ports = {port_};
          return config;
        }()) {}

  int port() const { return port_; }

 private:
  int port_;
  kit::NginxProcess process_;
};

struct FleetRound {
  double rate = 0;
  long failed = 0;
  double max_wal_mib = 0;
};

// One round of the measured boxes against `endpoint`, with the size of the
// write-ahead log `wal` watched (none for a contestant without one).
FleetRound fleet_round(const Settings &settings, const quintara::HttpEndpoint &endpoint, const std::string &wal,
                       int round) {
  quintara::FleetOptions fleet = fleet_of(settings, settings.measured_boxes);
  fleet.server = endpoint;
  fleet.first_round = round;
  kit::FileSizeWatch log(wal.empty() ? "/nonexistent" : wal);
  quintara::FleetResult result = quintara::run_fleet(fleet);
  FleetRound measured;
  measured.max_wal_mib = static_cast<double>(log.stop()) / (1 << 20);
  measured.failed = result.refused + result.failed;
  measured.rate = (result.stored + measured.failed) / result.seconds;
  return measured;
}

// A server and the copy of the database it stores into.
struct Contestant {
  kit::ServerProcess &server;
  std::string database;
};

// What counting costs a report, measured in this process on the counters the
// server adds to: a report's one counter, and for its transaction (taken as
// one report a transaction, the worst case) two histogram observations and
// the two clock reads that time the commit. Nanoseconds a report.
double counting_ns_per_report() {
  quintara::ServerMetrics metrics;
  constexpr int kIterations = 20000000;
  int64_t clock_sum = 0;  // used, so the clock reads stay
  auto started = Clock::now();
  for (int i = 0; i < kIterations; ++i) {
    auto begun = Clock::now();
    metrics.reports_stored.add();
    auto took = Clock::now() - begun;
    clock_sum += took.count();
    metrics.commit_batch_reports.observe(static_cast<uint64_t>(1 + i % 7));
    metrics.commit_microseconds.observe(static_cast<uint64_t>(i % 20000));
  }
  double ns = seconds_since(started) * 1e9 / kIterations;
  if (metrics.reports_stored.value() != kIterations || clock_sum < 0) return -1;
  return ns;
}

// Two threads adding to one counter at once, as two event loops count the
// documents they serve: nanoseconds an add.
double contended_add_ns() {
  quintara::ServerMetrics metrics;
  constexpr int kAdds = 10000000;
  auto started = Clock::now();
  std::thread other([&metrics] {
    for (int i = 0; i < kAdds; ++i) metrics.served(quintara::DocumentKind::Xml, true);
  });
  for (int i = 0; i < kAdds; ++i) metrics.served(quintara::DocumentKind::Xml, true);
  other.join();
  return seconds_since(started) * 1e9 / kAdds;
}

// Reports per second of each contestant, in alternating rounds so that all
// meet the same load of the machine: a first round of each warms the caches
// (the servers' verified passwords among them), the next four are measured.
// The two servers differ in counting alone, each with its own copy of the
// database, and a third commits each report alone: the same HTTP path and
// writer thread, one transaction per report. nginx answers the same requests
// with a fixed reply and stores nothing: the HTTP ceiling of one report per
// connection on this machine.
// A fourth server, over a database of its own whose groups file names none
// of the fleet's groups, refuses every report on the writer thread without
// a write: our HTTP path, parsing and queue with no storage, beside nginx's.
void reports(const Settings &settings, const Contestant &plain, const Contestant &counting, const Contestant &single,
             kit::ServerProcess &bare, const std::string &naive_database, const kit::ScratchDir &scratch, int64_t now) {
  std::vector<quintara::SimulatedBox> fleet = quintara::make_fleet(fleet_of(settings, settings.measured_boxes));
  quintara::StatsStore naive_store(naive_database);
  std::string why_not = install_load_tools();
  std::unique_ptr<ScratchNginx> nginx;
  if (why_not.empty()) {
    // As the server answers a box: one short line, then the connection ends.
    try {
      nginx = std::make_unique<ScratchNginx>(
          scratch, "nginx-reports", settings.server_threads,
          "keepalive_timeout 0; location = " + std::string(quintara::kReportPath) +
              " { default_type text/plain; return 200 \"stored: uptime 1d 2h 3m, record 4d 5h 6m\"; }");
    } catch (const std::exception &error) {
      why_not = error.what();
    }
  }
  std::vector<double> naive, ours, ours_counting, single_rates, ceiling, bare_rates;
  long failed = 0, ceiling_failed = 0;
  double max_wal = 0;
  constexpr int kRounds = 5;  // the first warms up
  for (int round = 1; round <= kRounds; ++round) {
    double naive_rate = 0;
    FleetRound plain_round, counting_round, single_round, ceiling_round, bare_round;
    const std::vector<std::function<void()>> turns = {
        [&] { naive_rate = naive_round(naive_store, fleet, round, now + 600 * round); },
        [&] {
          plain_round =
              fleet_round(settings, {plain.server.host(), plain.server.port()}, plain.database + "-wal", round);
        },
        [&] {
          counting_round = fleet_round(settings, {counting.server.host(), counting.server.port()},
                                       counting.database + "-wal", round);
        },
        [&] {
          single_round =
              fleet_round(settings, {single.server.host(), single.server.port()}, single.database + "-wal", round);
        },
        [&] {
          bare_round = fleet_round(settings, {bare.host(), bare.port()}, "", round);
        },
        [&] {
          if (nginx) ceiling_round = fleet_round(settings, {"127.0.0.1", nginx->port()}, "", round);
        },
    };
    // Each takes its turn at another place every round: the one that follows
    // a storing contestant meets the disk still writing its pages.
    for (size_t i = 0; i < turns.size(); ++i) turns[(i + static_cast<size_t>(round)) % turns.size()]();
    if (round == 1) continue;
    naive.push_back(naive_rate);
    ours.push_back(plain_round.rate);
    ours_counting.push_back(counting_round.rate);
    single_rates.push_back(single_round.rate);
    ceiling.push_back(ceiling_round.rate);
    bare_rates.push_back(bare_round.rate);
    failed += plain_round.failed + counting_round.failed + single_round.failed;
    ceiling_failed += ceiling_round.failed;
    max_wal = std::max({max_wal, plain_round.max_wal_mib, counting_round.max_wal_mib});
    std::printf(
        "           round %d: quintara-server %.0f reports/s, counting metrics %.0f/s, storing nothing %.0f/s, one "
        "transaction per report %.0f/s in this process and %.0f/s served, nginx's fixed reply %.0f/s\n",
        round, plain_round.rate, counting_round.rate, bare_round.rate, naive_rate, single_round.rate,
        ceiling_round.rate);
  }
  const double m_bare = median(bare_rates);
  const double m_ours = median(ours), m_counting = median(ours_counting), m_naive = median(naive),
               m_single = median(single_rates), m_ceiling = median(ceiling);
  const double counting_loss = 1 - m_counting / m_ours;
  std::printf("reports:   median of %d rounds of %d boxes, fleet of %d threads on this machine, %ld not stored\n",
              kRounds - 1, settings.measured_boxes, settings.fleet_threads, failed);
  std::printf("           | contestant                                   | reports/s | quintara-server / it |\n");
  std::printf("           | quintara-server                              | %9.0f |                      |\n", m_ours);
  std::printf("           | quintara-server counting metrics             | %9.0f | %20.3f |\n", m_counting,
              m_ours / m_counting);
  std::printf("           | one transaction per report, served           | %9.0f | %20.2f |\n", m_single,
              m_ours / m_single);
  std::printf("           | one transaction per report, no HTTP          | %9.0f | %20.2f |\n", m_naive,
              m_ours / m_naive);
  std::printf("           | quintara-server storing nothing (no groups)  | %9.0f | %20.2f |\n", m_bare,
              m_ours / m_bare);
  if (nginx)
    std::printf("           | nginx: fixed 200 reply, no storage (ceiling) | %9.0f | %20.2f |\n", m_ceiling,
                m_ours / m_ceiling);
  else
    std::printf("           | nginx: skipped, %s\n", why_not.c_str());
  // Served, the anchor pays what the server pays but for the group commit;
  // in this process it pays neither HTTP nor the fleet, which share the
  // machine with the server.
  std::printf(
      "           beside one transaction per report served: %.2f times, counting metrics %.2f times (goal 1.0) %s\n",
      m_ours / m_single, m_counting / m_single, std::min(m_ours, m_counting) >= m_single ? "met" : "NOT met");
  std::printf(
      "           beside one transaction per report in this process: %.2f times, counting metrics %.2f times (goal "
      "1.0) %s\n",
      m_ours / m_naive, m_counting / m_naive, std::min(m_ours, m_counting) >= m_naive ? "met" : "NOT met");
  if (nginx)
    std::printf(
        "           beside the HTTP ceiling: %.2f times, counting metrics %.2f times (goal %.1f; %ld of nginx's "
        "replies failed) %s\n",
        m_ours / m_ceiling, m_counting / m_ceiling, kCeilingGoal, ceiling_failed,
        std::min(m_ours, m_counting) >= kCeilingGoal * m_ceiling ? "met" : "NOT met");
  std::printf("           goal %.0f/s: %s\n", kReportsGoal,
              std::min(m_ours, m_counting) >= kReportsGoal && failed == 0 ? "met" : "NOT met");
  std::printf("server:    peak RSS %.1f MiB during the report rounds; write-ahead log at most %.1f MiB\n",
              plain.server.peakRssKib() / 1024.0, max_wal);

  // The rounds' difference is the machine's noise as much as the counting's
  // cost; the cost itself, measured alone, is set beside a report's time.
  const double per_report_ns = counting_ns_per_report();
  const double report_ns = 1e9 / m_counting;
  std::printf(
      "counting:  %.1f ns a report (one counter, two histogram observations and two clock reads, in this process), "
      "%.4f %% of the %.0f us a report takes at %.0f/s; two threads adding to one counter: %.1f ns an add "
      "(goal < %.0f %%) %s\n",
      per_report_ns, 100 * per_report_ns / report_ns, report_ns / 1000, m_counting, contended_add_ns(),
      100 * kCountingGoal, per_report_ns >= 0 && per_report_ns < kCountingGoal * report_ns ? "met" : "NOT met");
  std::printf("           the rounds: counting metrics %+.1f %% reports/s beside not counting (noise included)\n",
              -100 * counting_loss);
}

// What the counting server counted over the rounds, from its /metrics.
void counted(kit::ServerProcess &counting, int metrics_port, long sent) {
  quintara::HttpExchange scrape =
      quintara::http_get({counting.host(), metrics_port}, "/metrics", quintara::ReadMode::WholeReply);
  kit::MetricSamples samples = kit::metricSamples(quintara::reply_body(scrape.reply));
  const double batches = samples["quintara_commit_batch_reports_count"];
  const double commit_seconds = samples["quintara_commit_duration_seconds_sum"];
  std::printf(
      "metrics:   the counting server's /metrics (status %d): %.0f reports stored of %ld sent, %.0f refused for "
      "storage, %.0f transactions of %.1f reports on average, %.2f ms a commit on average\n",
      scrape.status, samples["quintara_reports_stored_total"], sent,
      samples["quintara_reports_refused_total{reason=\"storage\"}"], batches,
      batches > 0 ? samples["quintara_commit_batch_reports_sum"] / batches : 0,
      batches > 0 ? 1000 * commit_seconds / batches : 0);
}

void documents(const Settings &settings, kit::ServerProcess &server, const kit::ScratchDir &scratch) {
  const std::string target = "/getXML.php?group=1&limit=100";
  quintara::HttpExchange exchange =
      quintara::http_get({server.host(), server.port()}, target, quintara::ReadMode::WholeReply);
  std::string body = quintara::reply_body(exchange.reply);
  if (exchange.status != 200 || body.find("</uptime>") == std::string::npos) {
    std::printf("documents: no document from the server (status %d)\n", exchange.status);
    return;
  }
  std::string why_not = install_load_tools();
  if (!why_not.empty()) {
    std::printf("documents: pairing skipped: %s\n", why_not.c_str());
    return;
  }
  scratch.write("nginx-documents/root/top100.xml", body);
  std::unique_ptr<ScratchNginx> nginx;
  try {
    nginx = std::make_unique<ScratchNginx>(scratch, "nginx-documents", settings.server_threads,
                                           "root " + scratch.file("nginx-documents/root") + ";");
  } catch (const std::exception &error) {
    std::printf("documents: pairing skipped: %s\n", error.what());
    return;
  }
  const int nginx_port = nginx->port();
  quintara::HttpExchange check =
      quintara::http_get({"127.0.0.1", nginx_port}, "/top100.xml", quintara::ReadMode::WholeReply);
  if (check.status != 200 || quintara::reply_body(check.reply) != body) {
    std::printf("documents: pairing skipped: nginx did not serve the file on port %d (status %d)\n", nginx_port,
                check.status);
    return;
  }
  const std::string ours = server.url() + target;
  const std::string theirs = "http://127.0.0.1:" + std::to_string(nginx_port) + "/top100.xml";
  const auto [ours_best, theirs_best] = best_of_two(settings, ours, theirs, "", "");
  double ratio = theirs_best > 0 ? ours_best / theirs_best : 0;
  std::printf(
      "documents: %.0f/s beside nginx's %.0f/s for the same %zu bytes (best of 2, wrk -t1 -c%d -d%ds, keep-alive): "
      "%.2f times (goal %.1f) %s\n",
      ours_best, theirs_best, body.size(), settings.wrk_connections, settings.wrk_seconds, ratio, kDocumentsGoal,
      ratio >= kDocumentsGoal ? "met" : "NOT met");
}

// The front page over TLS from quintara-server's --tls-listen and from nginx
// with the same certificate and bytes, each with as many workers, both
// offering TLS 1.3 (nginx 1.22 stops at 1.2 unless told).
void tls_pages(const Settings &settings, const std::string &database, const kit::ScratchDir &scratch) {
  std::string why_not = install_load_tools();
  if (!why_not.empty()) {
    std::printf("tls pages: pairing skipped: %s\n", why_not.c_str());
    return;
  }
  kit::CertificateFiles cert = kit::makeCertificate(scratch.path(), "bench", "stats.example.org", 42);
  kit::ChildOptions options;
  options.argv = {settings.server_binary,
                  "-q",
                  "-l",
                  "127.0.0.1:0",
                  "--tls-listen",
                  "127.0.0.1:0",
                  "--tls-cert",
                  cert.certificate,
                  "--tls-key",
                  cert.key,
                  "-t",
                  std::to_string(settings.server_threads),
                  database};
  kit::ServerProcess server(options);
  const int tls_port = server.listenerPort("https");
  quintara::HttpExchange page = quintara::http_get({server.host(), server.port()}, "/", quintara::ReadMode::WholeReply);
  std::string body = quintara::reply_body(page.reply);
  if (page.status != 200 || tls_port <= 0) {
    std::printf("tls pages: no page from the server (status %d)\n", page.status);
    return;
  }
  scratch.write("nginx-tls/root/index.html", body);
  const int nginx_port = kit::unusedLoopbackPort();
  kit::NginxConfig config;
  config.workers = settings.server_threads;
  config.http =
      "  keepalive_requests 100000000;\n  default_type \"text/html; charset=UTF-8\";\n"
      "  server { listen 127.0.0.1:" +
      std::to_string(nginx_port) + " ssl; ssl_protocols TLSv1.2 TLSv1.3; ssl_certificate " + cert.certificate +
      "; ssl_certificate_key " + cert.key + "; root " + scratch.file("nginx-tls/root") + "; }\n";
  config.ports = {nginx_port};
  std::unique_ptr<kit::NginxProcess> nginx;
  try {
    nginx = std::make_unique<kit::NginxProcess>(scratch.file("nginx-tls"), config);
  } catch (const std::exception &error) {
    std::printf("tls pages: pairing skipped: %s\n", error.what());
    return;
  }
  const std::string ours = "https://127.0.0.1:" + std::to_string(tls_port) + "/";
  const std::string theirs = "https://127.0.0.1:" + std::to_string(nginx_port) + "/index.html";
  struct Mode {
    const char *name;
    std::string header;
  } modes[] = {{"kept connections", ""}, {"a handshake per request", "Connection: close"}};
  for (const Mode &mode : modes) {
    const auto [ours_best, theirs_best] =
        best_of_two(settings, ours, theirs, mode.header, std::string(" (") + mode.name + ")");
    double ratio = theirs_best > 0 ? ours_best / theirs_best : 0;
    std::printf(
        "tls pages (%s): %.0f/s beside nginx's %.0f/s for the same %zu bytes and certificate (best of 2, wrk -t1 "
        "-c%d -d%ds): %.2f times (goal %.1f) %s\n",
        mode.name, ours_best, theirs_best, body.size(), settings.wrk_connections, settings.wrk_seconds, ratio,
        kTlsPagesGoal, ratio >= kTlsPagesGoal ? "met" : "NOT met");
  }
  server.stop(SIGTERM);
}

struct Latency {
  double median_ms = 0, p99_ms = 0, worst_ms = 0;
  int failed = 0;
};

// Document requests on new connections, as a viewer makes them, spread
// over `seconds`.
Latency request_latency(kit::ServerProcess &server, int requests, double seconds) {
  std::vector<double> times;
  Latency latency;
  auto gap = std::chrono::duration<double>(seconds / requests);
  for (int i = 0; i < requests; ++i) {
    auto started = Clock::now();
    quintara::HttpExchange exchange = quintara::http_get({server.host(), server.port()}, "/getXML.php?group=2&limit=10",
                                                         quintara::ReadMode::WholeReply);
    times.push_back(seconds_since(started) * 1000);
    if (exchange.status != 200) ++latency.failed;
    std::this_thread::sleep_until(started + gap);
  }
  std::sort(times.begin(), times.end());
  latency.median_ms = median(times);
  latency.p99_ms = times[times.size() * 99 / 100];
  latency.worst_ms = times.back();
  return latency;
}

void slow_connections(const Settings &settings, kit::ServerProcess &server) {
  Latency alone = request_latency(server, 200, 4);
  kit::SlowClientOptions slow;
  slow.port = server.port();
  slow.connections = settings.slow_connections;
  kit::SlowClients clients(slow);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int open_before = clients.open();
  // Longer than the server's request timeout: the slow ones are dropped and
  // come again while the normal requests go on.
  Latency crowded = request_latency(server, 600, 15);
  int open_after = clients.open();
  std::printf("latency:   a document request on a new connection, alone: median %.2f ms, 99%% %.2f ms, worst %.2f ms\n",
              alone.median_ms, alone.p99_ms, alone.worst_ms);
  std::printf(
      "           with %d slow connections open (half idle, half one byte every 3 s; %d open at the start, %d at the "
      "end, %ld dropped by the server and opened again): median %.2f ms, 99%% %.2f ms, worst %.2f ms, %d failed "
      "(goal: median %.0f ms, worst %.0f ms) %s\n",
      settings.slow_connections, open_before, open_after, clients.closedByServer(), crowded.median_ms, crowded.p99_ms,
      crowded.worst_ms, crowded.failed, kMedianGoalMs, kWorstGoalMs,
      crowded.median_ms <= kMedianGoalMs && crowded.worst_ms <= kWorstGoalMs && crowded.failed == 0 ? "met"
                                                                                                    : "NOT met");
}

// The median and the first of `runs` runs of `work`, in milliseconds.
std::pair<double, double> timed_ms(int runs, const std::function<void()> &work) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    auto started = Clock::now();
    work();
    times.push_back(seconds_since(started) * 1000);
  }
  return {median(times), times.front()};
}

// The search as the web answers it (the store's own query on its indexes)
// beside a scan of the same rows for the same text, with the same bound; then
// rounds of ordinary reports (same description as before) with the index's
// triggers and without them, alternating, on the same database.
void search_pairing(const Settings &settings, const std::string &database, int64_t now) {
  quintara::StatsStore store(database);
  quintara::SqliteConnection db(database);
  quintara::SqliteStatement scan_users(db, "SELECT name FROM users WHERE hidden = 0 AND name LIKE ?1 LIMIT ?2");
  quintara::SqliteStatement scan_boxes(
      db, "SELECT mac FROM boxes WHERE COALESCE(shown_description, description) LIKE ?1 LIMIT ?2");
  // A user from the middle of the table, by its whole name.
  std::string middle_user;
  {
    quintara::SqliteStatement pick(
        db, "SELECT name FROM users ORDER BY rowid LIMIT 1 OFFSET (SELECT count(*) / 2 FROM users)");
    if (pick.step()) middle_user = pick.text(0);
    pick.reset();
  }
  struct Query {
    const char *what;
    std::string text;
  } queries[] = {{"a user's whole name", middle_user},
                 {"a part found in many names", "at12"},
                 {"a word of many descriptions", "KITCHEN"},
                 {"nothing", "qzxv"}};
  for (const Query &query : queries) {
    size_t found = 0;
    auto [indexed, indexed_first] = timed_ms(5, [&] {
      quintara::SearchData data = store.search(query.text, quintara::kMaxSearchResults, now);
      found = data.users.size() + data.boxes.size();
    });
    auto [scanned, scanned_first] = timed_ms(3, [&] {
      for (quintara::SqliteStatement *scan : {&scan_users, &scan_boxes}) {
        scan->bind(1, "%" + query.text + "%").bind(2, quintara::kMaxSearchResults + 1);
        while (scan->step()) {
        }
        scan->reset();
      }
    });
    std::printf("search:    %-28s \"%s\": %zu found, indexed %.2f ms (first %.2f ms), scan %.1f ms (first %.1f ms)\n",
                query.what, query.text.c_str(), found, indexed, indexed_first, scanned, scanned_first);
  }

  // The index's triggers, to drop and make again between the rounds.
  std::vector<std::pair<std::string, std::string>> triggers;
  {
    quintara::SqliteStatement list(
        db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND sql LIKE '%\\_search%' ESCAPE '\\'");
    while (list.step()) triggers.emplace_back(list.text(0), list.text(1));
  }
  // The index's pages, to tell whether ordinary reports wrote any.
  auto index_pages = [&] {
    quintara::SqliteStatement pages(db, "SELECT count(*), max(id) FROM box_search_data");
    pages.step();
    std::string state = std::to_string(pages.integer(0)) + " blocks up to id " + std::to_string(pages.integer(1));
    pages.reset();
    return state;
  };
  const std::string pages_before = index_pages();
  std::vector<quintara::SimulatedBox> fleet = quintara::make_fleet(fleet_of(settings, settings.measured_boxes));
  std::vector<double> with, without;
  // Round 0 warms up (each user's password is checked once, then cached) and
  // is not counted.
  for (int round = 0; round <= 6; ++round) {
    bool indexed = round % 2 == 1;
    for (const auto &[name, sql] : triggers) {
      db.execute(("DROP TRIGGER IF EXISTS " + name).c_str());
      if (indexed) db.execute(sql.c_str());
    }
    double rate = naive_round(store, fleet, round, now + 600 * round);
    if (round > 0) (indexed ? with : without).push_back(rate);
    std::printf("           round %d, %zu triggers of the search %s: %.0f ordinary reports/s\n", round, triggers.size(),
                indexed ? "kept" : "dropped", rate);
  }
  std::printf("           the index's pages: %s before the rounds, %s after\n", pages_before.c_str(),
              index_pages().c_str());
  std::printf(
      "reports:   one transaction each, %d boxes a round: median %.0f/s with the search's triggers, %.0f/s "
      "without\n",
      settings.measured_boxes, median(with), median(without));
}

void print_usage() {
  std::fprintf(stderr,
               "usage: server_bench [-s SERVER_BINARY] [-w WORK_DIR] [-b BOXES] [-u BOXES_PER_USER] [-g GROUPS]\n"
               "                    [-m MEASURED_BOXES] [-t FLEET_THREADS] [-d WRK_SECONDS] [-c WRK_CONNECTIONS]\n"
               "                    [-l SLOW_CONNECTIONS] [-T] [-S]\n"
               "  -T: only the TLS pages pairing, on a database of BOXES boxes\n"
               "  -S: only the search pairing, on a database of BOXES boxes (MEASURED_BOXES ordinary reports a round)\n"
               "defaults: 1000000 boxes, 10 per user, 10 groups, 60000 measured a round, 32 fleet threads,\n"
               "          wrk 10 s with 32 connections, 1000 slow connections\n");
}

}  // namespace

int main(int argc, char **argv) {
  Settings settings;
  int option;
  while ((option = getopt(argc, argv, "s:w:b:u:g:m:t:d:c:l:TSh")) != -1) {
    switch (option) {
      case 's':
        settings.server_binary = optarg;
        break;
      case 'w':
        settings.work_dir = optarg;
        break;
      case 'b':
        settings.boxes = std::atoi(optarg);
        break;
      case 'u':
        settings.boxes_per_user = std::atoi(optarg);
        break;
      case 'g':
        settings.groups = std::atoi(optarg);
        break;
      case 'm':
        settings.measured_boxes = std::atoi(optarg);
        break;
      case 't':
        settings.fleet_threads = std::atoi(optarg);
        break;
      case 'd':
        settings.wrk_seconds = std::atoi(optarg);
        break;
      case 'c':
        settings.wrk_connections = std::atoi(optarg);
        break;
      case 'l':
        settings.slow_connections = std::atoi(optarg);
        break;
      case 'T':
        settings.tls_only = true;
        break;
      case 'S':
        settings.search_only = true;
        break;
      default:
        print_usage();
        return 2;
    }
  }
  if (settings.boxes < 1 || settings.measured_boxes < 1 || settings.measured_boxes > settings.boxes ||
      settings.boxes_per_user < 1 || settings.groups < 1 || settings.fleet_threads < 1) {
    print_usage();
    return 2;
  }

  try {
    kit::ScratchDir scratch(settings.work_dir);
    const std::string database = scratch.file("stats.db");
    const std::string naive_database = scratch.file("naive.db");
    std::printf("quintara-server beside its anchors, %u CPU(s), databases in %s\n", std::thread::hardware_concurrency(),
                scratch.path().c_str());
    const int64_t now = quintara::wall_clock_seconds();
    populate(settings, database, now);
    if (settings.tls_only) {
      tls_pages(settings, database, scratch);
      return 0;
    }
    if (settings.search_only) {
      search_pairing(settings, database, now);
      return 0;
    }
    std::filesystem::copy_file(database, naive_database);
    const std::string counting_database = scratch.file("counting.db");
    std::filesystem::copy_file(database, counting_database);
    const std::string single_database = scratch.file("single.db");
    std::filesystem::copy_file(database, single_database);

    kit::ChildOptions options;
    // The fleet plays a million boxes from one address, its rounds faster
    // than the clock: the per-address limits are for hosts on the internet,
    // not for it (kit::fleetServerOptions), and the database's groups stay.
    options.argv = {settings.server_binary,
                    "-q",
                    "-l",
                    "127.0.0.1:0",
                    "-t",
                    std::to_string(settings.server_threads),
                    "--max-connections-per-address",
                    "100000",
                    "--max-groups",
                    std::to_string(std::max(settings.groups, 1))};
    for (const std::string &option : kit::fleetServerOptions()) options.argv.push_back(option);
    kit::ChildOptions counting_options = options;
    kit::ChildOptions single_options = options;
    options.argv.push_back(database);
    kit::ServerProcess server(options);
    counting_options.argv.insert(counting_options.argv.end(), {"--metrics-listen", "127.0.0.1:0", counting_database});
    {
      kit::ServerProcess counting(counting_options);
      single_options.argv.insert(single_options.argv.end(), {"--reports-per-transaction", "1", single_database});
      kit::ServerProcess single(single_options);
      const int metrics_port = counting.metricsPort();
      scratch.write("no-groups.txt", "9999 A group no box reports to\n");
      kit::ServerProcess bare(
          kit::quietServerCommand(settings.server_binary, scratch.file("bare.db"),
                                  {"-t", std::to_string(settings.server_threads), "--max-connections-per-address",
                                   "100000", "-g", scratch.file("no-groups.txt"), "--exempt-address", "127.0.0.1"}));
      reports(settings, {server, database}, {counting, counting_database}, {single, single_database}, bare,
              naive_database, scratch, now);
      counted(counting, metrics_port, 5L * settings.measured_boxes);
      counting.stop(SIGTERM);
      single.stop(SIGTERM);
      bare.stop(SIGTERM);
    }

    documents(settings, server, scratch);
    slow_connections(settings, server);
    server.stop(SIGTERM);
    tls_pages(settings, database, scratch);
    return 0;
  } catch (const std::exception &error) {
    std::fprintf(stderr, "server_bench: %s\n", error.what());
    return 1;
  }
}
