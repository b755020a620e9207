// Throughput and memory of quintara-server on loopback under a bounded load:
// a simulated fleet's reports, then ranking documents, each request on a new
// connection as the boxes and the viewer make them.
#include "fleet.h"
#include "report_client.h"
#include "request_target.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"

#include <getopt.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kFleetBoxes = 1000000;
constexpr double kReportInterval = 600;  // seconds
constexpr double kNeededReportsPerSecond = kFleetBoxes / kReportInterval;

struct Settings {
  std::string server_binary = QUINTARA_SERVER_BINARY;
  int boxes = 10000;
  int rounds = 5;
  int groups = 10;
  int threads = 4;
  int documents = 1000;
};

std::string percent_encode(const std::string &text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

struct DocumentRun {
  long ok = 0;
  long failed = 0;
  long bytes = 0;
  double seconds = 0;
};

// Three in four documents for a group, one in four for a user's group, all
// with the longest list the viewer asks for.
DocumentRun fetch_documents(const Settings &settings, const quintara::HttpEndpoint &server,
                            const std::vector<quintara::SimulatedBox> &fleet) {
  std::atomic<long> ok{0}, failed{0}, bytes{0};
  std::atomic<int> next{0};
  auto started = std::chrono::steady_clock::now();
  auto work = [&] {
    for (int i; (i = next++) < settings.documents;) {
      std::string query;
      if (i % 4 == 3)
        query = "user=" + percent_encode(fleet[static_cast<size_t>(i * 7919) % fleet.size()].identity.user);
      else
        query = "group=" + std::to_string(i % settings.groups + 1);
      quintara::HttpExchange exchange =
          quintara::http_get(server, "/getXML.php?" + query + "&limit=100", quintara::ReadMode::WholeReply);
      bool good = exchange.status == 200 && exchange.reply.find("</uptime>") != std::string::npos;
      ++(good ? ok : failed);
      bytes += static_cast<long>(exchange.reply.size());
    }
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < settings.threads; ++t) workers.emplace_back(work);
  work();
  for (std::thread &worker : workers) worker.join();
  DocumentRun run;
  run.ok = ok;
  run.failed = failed;
  run.bytes = bytes;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return run;
}

double file_mib(const std::string &path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  return error ? 0.0 : static_cast<double>(size) / (1024 * 1024);
}

void print_usage() {
  std::fprintf(stderr,
               "usage: server_bench [-s SERVER_BINARY] [-b BOXES] [-r ROUNDS] [-g GROUPS] [-t THREADS] [-d DOCUMENTS]\n"
               "defaults: 10000 boxes, 5 rounds (50000 reports), 10 groups, 4 client threads, 1000 documents\n");
}

}  // namespace

int main(int argc, char **argv) {
  Settings settings;
  int option;
  while ((option = getopt(argc, argv, "s:b:r:g:t:d:h")) != -1) {
    switch (option) {
      case 's':
        settings.server_binary = optarg;
        break;
      case 'b':
        settings.boxes = std::atoi(optarg);
        break;
      case 'r':
        settings.rounds = std::atoi(optarg);
        break;
      case 'g':
        settings.groups = std::atoi(optarg);
        break;
      case 't':
        settings.threads = std::atoi(optarg);
        break;
      case 'd':
        settings.documents = std::atoi(optarg);
        break;
      default:
        print_usage();
        return 2;
    }
  }
  if (settings.boxes < 1 || settings.rounds < 1 || settings.groups < 1 || settings.threads < 1 ||
      settings.documents < 1) {
    print_usage();
    return 2;
  }

  int status = 1;
  try {
    kit::ScratchDir dir;
    const std::string database = dir.file("stats.db");
    kit::ChildOptions command;
    command.argv = {settings.server_binary, "-q", "-l", "127.0.0.1:0", database};
    kit::ServerProcess server(command);

    quintara::FleetOptions fleet;
    fleet.server = {server.host(), server.port()};
    fleet.boxes = settings.boxes;
    fleet.groups = settings.groups;
    fleet.rounds = settings.rounds;
    fleet.threads = settings.threads;
    quintara::FleetResult reports = quintara::run_fleet(fleet);
    long sent = reports.stored + reports.refused + reports.failed;
    double reports_per_second = sent / reports.seconds;

    DocumentRun documents = fetch_documents(settings, fleet.server, quintara::make_fleet(fleet));
    long peak_rss = server.peakRssKib();
    double database_mib = file_mib(database) + file_mib(database + "-wal");
    server.stop(SIGTERM);

    std::printf(
        "quintara-server on loopback, %u CPU(s), %d client threads on the same machine, "
        "one connection per request\n",
        std::thread::hardware_concurrency(), settings.threads);
    std::printf("reports:   %ld from %d boxes in %d groups (%d rounds): %ld stored, %ld refused, %ld failed\n", sent,
                settings.boxes, settings.groups, settings.rounds, reports.stored, reports.refused, reports.failed);
    std::printf("           %.2f s, %.0f reports/s, %.3f ms each on average\n", reports.seconds, reports_per_second,
                1000.0 * reports.seconds / sent);
    std::printf("documents: %d (top 100 of a group or of a user's group): %ld ok, %ld failed, %.1f KiB each\n",
                settings.documents, documents.ok, documents.failed, documents.bytes / 1024.0 / settings.documents);
    std::printf("           %.2f s, %.0f documents/s\n", documents.seconds, settings.documents / documents.seconds);
    std::printf("server:    peak RSS %.1f MiB, database %.1f MiB for %d boxes\n", peak_rss / 1024.0, database_mib,
                settings.boxes);
    std::printf("a fleet of 1,000,000 boxes reporting every 600 s sends %.0f reports/s: ", kNeededReportsPerSecond);
    if (reports_per_second >= kNeededReportsPerSecond)
      std::printf("this machine takes %.1f times that\n", reports_per_second / kNeededReportsPerSecond);
    else
      std::printf("this machine takes %.0f%% of it, %.0f reports/s short\n",
                  100.0 * reports_per_second / kNeededReportsPerSecond, kNeededReportsPerSecond - reports_per_second);
    status = reports.stored == sent && documents.failed == 0 ? 0 : 1;
  } catch (const std::exception &error) {
    std::fprintf(stderr, "server_bench: %s\n", error.what());
  }
  return status;
}
