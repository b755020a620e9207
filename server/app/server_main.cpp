// quintara-server: the reference statistics server. Takes the boxes' reports
// and serves the viewer's ranking documents from one SQLite database file.
#include "app/group_names.h"
#include "app/server_options.h"
#include "http/http_server.h"
#include "http/stats_routes.h"
#include "service/stats_service.h"
#include "store/stats_store.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string url_host(const std::string &host) { return host.find(':') == std::string::npos ? host : "[" + host + "]"; }

// Every connection is a descriptor: take what the system allows, and keep
// the connection limit below it by what the rest needs, which grows with the
// event loops. False when not one connection fits.
bool fit_descriptor_limit(quintara::ServerOptions &options) {
  constexpr int kSpareDescriptors = 64;  // standard streams, database files, the listening socket
  const rlim_t reserve =
      static_cast<rlim_t>(kSpareDescriptors + quintara::descriptors_besides_connections(options.threads));
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur == RLIM_INFINITY || static_cast<rlim_t>(options.max_connections) + reserve <= limit.rlim_cur)
    return true;
  if (limit.rlim_cur <= reserve) {
    std::fprintf(stderr,
                 "quintara-server: a descriptor limit of %llu leaves no room for connections (%d event loops)\n",
                 static_cast<unsigned long long>(limit.rlim_cur), options.threads);
    return false;
  }
  options.max_connections = static_cast<int>(limit.rlim_cur - reserve);
  std::fprintf(stderr, "quintara-server: only %d connections fit the descriptor limit\n", options.max_connections);
  return true;
}

// Large blocks (rendered documents, the rows read for them) get mappings of
// their own, given back to the system when freed. By default glibc raises
// that threshold after the first such block is freed and takes the later
// ones from the heap, which keeps the high-water mark of every rendering.
void map_large_blocks_alone() {
  constexpr int kLargeBlockBytes = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
}

int run(quintara::ServerOptions options) {
  map_large_blocks_alone();
  // Signals are taken by this thread with sigwait; every other thread keeps
  // them blocked. A peer that goes away while a reply is written is an
  // error of that write, not a signal.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  if (!fit_descriptor_limit(options)) return 1;

  quintara::StoreSettings store_settings;
  store_settings.wal_checkpoint_bytes = int64_t{options.wal_checkpoint_mib} << 20;
  quintara::ReportPolicy &policy = store_settings.policy;
  policy.max_groups = options.max_groups;
  policy.uptime_slack_s = options.uptime_slack_s;
  policy.wrong_passwords_per_user.count = options.wrong_passwords_per_user;
  policy.wrong_passwords_per_address.count = options.wrong_passwords_per_address;
  policy.registrations_per_address.count = options.registrations_per_address;
  policy.max_tracked_clients = static_cast<size_t>(options.max_tracked_clients);

  std::optional<std::vector<quintara::GroupInfo>> listed;
  if (!options.groups_file.empty()) {
    std::ifstream in(options.groups_file);
    std::string error;
    listed = in ? quintara::read_group_names(in, error) : std::nullopt;
    if (!listed) {
      std::fprintf(stderr, "quintara-server: %s: %s\n", options.groups_file.c_str(),
                   in ? error.c_str() : "cannot read");
      return 2;
    }
  }
  quintara::StatsStore store(options.database, store_settings);
  if (int set_aside = store.settle_groups(listed))
    std::fprintf(stderr, "quintara-server: %d groups %s are no longer listed; their boxes stay in the database\n",
                 set_aside, listed ? "missing from the groups file" : "beyond --max-groups, with the fewest boxes,");

  quintara::StatsService service(store, quintara::wall_clock_seconds, size_t(options.cache_mib) << 20,
                                 options.exempt_addresses, quintara::kDefaultReportsPerTransaction, options.base_path);
  quintara::HttpSettings http_settings;
  http_settings.threads = options.threads;
  http_settings.request_timeout_s = options.request_timeout_s;
  http_settings.max_head_bytes = static_cast<size_t>(options.max_request_head_kib) * 1024;
  http_settings.limits.max_connections = options.max_connections;
  http_settings.limits.max_connections_per_address = options.max_connections_per_address;
  quintara::HttpServer server(http_settings);
  quintara::serve_statistics(server, service, options.log_refusals, options.base_path);
  int bound = server.bind(options.host, options.port);
  if (bound < 0) {
    std::fprintf(stderr, "quintara-server: cannot listen on %s:%d\n", options.host.c_str(), options.port);
    return 1;
  }
  server.start();
  std::printf("listening on http://%s:%d\n", url_host(options.host).c_str(), bound);
  std::fflush(stdout);

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  // Queued reports are stored and answered first, then the connections end.
  service.stop();
  server.stop();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  quintara::OptionsParse parse = quintara::parse_server_options(std::vector<std::string>(argv + 1, argv + argc));
  switch (parse.outcome) {
    case quintara::OptionsParse::Outcome::Help:
      std::fputs(quintara::server_usage().c_str(), stdout);
      return 0;
    case quintara::OptionsParse::Outcome::Error:
      std::fprintf(stderr, "quintara-server: %s\n%s", parse.error.c_str(), quintara::server_usage().c_str());
      return 2;
    case quintara::OptionsParse::Outcome::Run:
      break;
  }
  try {
    return run(parse.options);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "quintara-server: %s\n", error.what());
    return 1;
  }
}
