// quintara-server beside its anchors, each pair measured in the same run on
// this machine:
// - reports per second with a million boxes in the database, the simulated
//   fleet on the same machine, beside one SQLite transaction per report (the
//   store's own code, same disk, same pragmas, same log checkpoints);
// - documents per second (the top 100 of a group, keep-alive) beside nginx
//   serving the same bytes as a static file, both loaded by wrk alike;
// - pages per second over the server's own TLS beside nginx serving the same
//   bytes with the same certificate, on kept connections and with a
//   handshake per request;
// - the latency of a normal request while 1,000 slow connections are open,
//   beside the same requests without them;
// - the server's peak RSS during the report runs.
#include "fleet/fleet.h"
#include "fleet/report_client.h"
#include "service/stats_service.h"
#include "store/box_names.h"
#include "store/password_hash.h"
#include "store/sqlite_handle.h"
#include "store/stats_store.h"
#include "support/child_process.h"
#include "support/file_size_watch.h"
#include "support/loopback_ports.h"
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
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kReportsGoal = 10000;  // reports/s: 6 times what a million boxes every 600 s send
constexpr double kDocumentsGoal = 0.8;  // of nginx
constexpr double kTlsPagesGoal = 0.8;   // of nginx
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
  bool tls_only = false;  // only the TLS pages pairing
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

struct ServerRound {
  double rate = 0;
  long failed = 0;
  double max_wal_mib = 0;
};

ServerRound server_round(const Settings &settings, kit::ServerProcess &server, const std::string &database, int round) {
  quintara::FleetOptions fleet = fleet_of(settings, settings.measured_boxes);
  fleet.server = {server.host(), server.port()};
  fleet.first_round = round;
  kit::FileSizeWatch log(database + "-wal");
  quintara::FleetResult result = quintara::run_fleet(fleet);
  double max_wal = static_cast<double>(log.stop()) / (1 << 20);
  ServerRound measured;
  measured.failed = result.refused + result.failed;
  measured.rate = (result.stored + measured.failed) / result.seconds;
  measured.max_wal_mib = max_wal;
  return measured;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Reports per second of both, in alternating rounds so that both meet the
// same load of the machine: a first round of each warms the caches (the
// server's verified passwords among them), the next three are measured.
void reports(const Settings &settings, kit::ServerProcess &server, const std::string &database,
             const std::string &naive_database, int64_t now) {
  std::vector<quintara::SimulatedBox> fleet = quintara::make_fleet(fleet_of(settings, settings.measured_boxes));
  quintara::StatsStore naive_store(naive_database);
  std::vector<double> naive, ours;
  long failed = 0;
  double max_wal = 0;
  for (int round = 1; round <= 4; ++round) {
    double naive_rate = naive_round(naive_store, fleet, round, now + 600 * round);
    ServerRound server_rate = server_round(settings, server, database, round);
    if (round == 1) continue;
    naive.push_back(naive_rate);
    ours.push_back(server_rate.rate);
    failed += server_rate.failed;
    max_wal = std::max(max_wal, server_rate.max_wal_mib);
    std::printf("           round %d: quintara-server %.0f reports/s, one transaction per report %.0f/s\n", round,
                server_rate.rate, naive_rate);
  }
  double ratio = median(ours) / median(naive);
  std::printf(
      "reports:   %.0f/s (median of 3 rounds of %d boxes, fleet of %d threads on this machine, %ld not stored) "
      "beside %.0f/s with one transaction per report: %.2f times (goal 1.0); goal %.0f/s: %s\n",
      median(ours), settings.measured_boxes, settings.fleet_threads, failed, median(naive), ratio, kReportsGoal,
      ratio >= 1.0 && median(ours) >= kReportsGoal && failed == 0 ? "met" : "NOT met");
  std::printf("server:    peak RSS %.1f MiB during the report rounds; write-ahead log at most %.1f MiB\n",
              server.peakRssKib() / 1024.0, max_wal);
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
  scratch.write("nginx/root/top100.xml", body);
  const int nginx_port = kit::unusedLoopbackPort();
  kit::NginxConfig config;
  config.workers = settings.server_threads;
  config.http =
      "  keepalive_requests 100000000;\n  default_type \"text/xml; charset=UTF-8\";\n  server { listen 127.0.0.1:" +
      std::to_string(nginx_port) + "; root " + scratch.file("nginx/root") + "; }\n";
  config.ports = {nginx_port};
  std::unique_ptr<kit::NginxProcess> nginx;
  try {
    nginx = std::make_unique<kit::NginxProcess>(scratch.file("nginx"), config);
  } catch (const std::exception &error) {
    std::printf("documents: pairing skipped: %s\n", error.what());
    return;
  }
  quintara::HttpExchange check =
      quintara::http_get({"127.0.0.1", nginx_port}, "/top100.xml", quintara::ReadMode::WholeReply);
  if (check.status != 200 || quintara::reply_body(check.reply) != body) {
    std::printf("documents: pairing skipped: nginx did not serve the file on port %d (status %d)\n", nginx_port,
                check.status);
    return;
  }
  const std::string ours = server.url() + target;
  const std::string theirs = "http://127.0.0.1:" + std::to_string(nginx_port) + "/top100.xml";
  double ours_best = 0, theirs_best = 0;
  for (int pass = 0; pass < 2; ++pass) {
    double a = wrk_rate(settings, ours);
    double b = wrk_rate(settings, theirs);
    std::printf("           pass %d: quintara-server %.0f documents/s, nginx %.0f/s\n", pass + 1, a, b);
    ours_best = std::max(ours_best, a);
    theirs_best = std::max(theirs_best, b);
  }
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
    double ours_best = 0, theirs_best = 0;
    for (int pass = 0; pass < 2; ++pass) {
      double a = wrk_rate(settings, ours, mode.header);
      double b = wrk_rate(settings, theirs, mode.header);
      std::printf("           pass %d (%s): quintara-server %.0f pages/s, nginx %.0f/s\n", pass + 1, mode.name, a, b);
      ours_best = std::max(ours_best, a);
      theirs_best = std::max(theirs_best, b);
    }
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

void print_usage() {
  std::fprintf(stderr,
               "usage: server_bench [-s SERVER_BINARY] [-w WORK_DIR] [-b BOXES] [-u BOXES_PER_USER] [-g GROUPS]\n"
               "                    [-m MEASURED_BOXES] [-t FLEET_THREADS] [-d WRK_SECONDS] [-c WRK_CONNECTIONS]\n"
               "                    [-l SLOW_CONNECTIONS] [-T]\n"
               "  -T: only the TLS pages pairing, on a database of BOXES boxes\n"
               "defaults: 1000000 boxes, 10 per user, 10 groups, 60000 measured a round, 32 fleet threads,\n"
               "          wrk 10 s with 32 connections, 1000 slow connections\n");
}

}  // namespace

int main(int argc, char **argv) {
  Settings settings;
  int option;
  while ((option = getopt(argc, argv, "s:w:b:u:g:m:t:d:c:l:Th")) != -1) {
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
    std::filesystem::copy_file(database, naive_database);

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
    options.argv.push_back(database);
    kit::ServerProcess server(options);
    reports(settings, server, database, naive_database, now);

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
