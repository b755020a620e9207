// quintara-server: the reference statistics server. Takes the boxes' reports
// and serves the viewer's ranking documents from one SQLite database file.
#include "app/group_names.h"
#include "app/server_options.h"
#include "http/access_log.h"
#include "http/http_server.h"
#include "http/metrics_routes.h"
#include "http/stats_routes.h"
#include "http/tls_certificate.h"
#include "metrics/server_metrics.h"
#include "service/admin_change_watch.h"
#include "service/stats_service.h"
#include "store/stats_store.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string url_host(const std::string &host) { return host.find(':') == std::string::npos ? host : "[" + host + "]"; }

// Every connection is a descriptor: take what the system allows, and keep
// the connection limit below it by what the rest needs, which grows with the
// event loops. False when not one connection fits.
bool fit_descriptor_limit(quintara::ServerOptions &options) {
  constexpr int kSpareDescriptors = 64;  // standard streams, database files, the listening socket
  const int metrics_listener =
      options.metrics_listen ? quintara::kMetricsListenerConnections + quintara::descriptors_besides_connections(1) : 0;
  const rlim_t reserve = static_cast<rlim_t>(
      kSpareDescriptors + metrics_listener +
      quintara::descriptors_besides_connections(options.threads, static_cast<int>(options.listeners.size())));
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

quintara::ListenerKind listener_kind(quintara::ListenAddress::Kind kind) {
  switch (kind) {
    case quintara::ListenAddress::Kind::Https:
      return quintara::ListenerKind::Tls;
    case quintara::ListenAddress::Kind::Proxy:
      return quintara::ListenerKind::Proxy;
    default:
      return quintara::ListenerKind::Plain;
  }
}

std::string listening_line(const quintara::ListenAddress &listener, int port) {
  bool tls = listener.kind == quintara::ListenAddress::Kind::Https;
  std::string line = std::string("listening on ") + (tls ? "https://" : "http://") + url_host(listener.host) + ":" +
                     std::to_string(port);
  if (listener.kind == quintara::ListenAddress::Kind::Proxy) line += " (PROXY protocol)";
  return line;
}

// SIGHUP: the certificate and key are read again and the access log is
// opened again by its name (after logrotate has moved it).
void reload(quintara::TlsCertificate *tls, quintara::AccessLog *access_log) {
  std::string error;
  if (tls != nullptr && !tls->reload(error))
    std::fprintf(stderr, "quintara-server: keeping the certificate in use: %s\n", error.c_str());
  if (access_log != nullptr && !access_log->reopen(error)) std::fprintf(stderr, "quintara-server: %s\n", error.c_str());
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
  sigaddset(&stop_signals, SIGHUP);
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
  // What the server cannot start without is read before the database is opened.
  std::unique_ptr<quintara::TlsCertificate> tls;
  if (!options.tls_certificate_file.empty() && !options.tls_key_file.empty())
    tls = std::make_unique<quintara::TlsCertificate>(options.tls_certificate_file, options.tls_key_file);
  std::unique_ptr<quintara::AccessLog> access_log;
  if (!options.access_log.empty()) access_log = std::make_unique<quintara::AccessLog>(options.access_log);

  quintara::StatsStore store(options.database, store_settings);
  if (int set_aside = store.settle_groups(listed))
    std::fprintf(stderr, "quintara-server: %d groups %s are no longer listed; their boxes stay in the database\n",
                 set_aside, listed ? "missing from the groups file" : "beyond --max-groups, with the fewest boxes,");

  // Counted only when someone can read the counts.
  quintara::ServerMetrics metrics;
  quintara::StatsService service(store, quintara::wall_clock_seconds, size_t(options.cache_mib) << 20,
                                 options.exempt_addresses, static_cast<size_t>(options.reports_per_transaction),
                                 options.base_path, options.metrics_listen ? &metrics : nullptr);
  quintara::AdminChangeWatch admin_changes(store);
  quintara::HttpSettings http_settings;
  http_settings.threads = options.threads;
  http_settings.request_timeout_s = options.request_timeout_s;
  http_settings.max_head_bytes = static_cast<size_t>(options.max_request_head_kib) * 1024;
  http_settings.limits.max_connections = options.max_connections;
  http_settings.limits.max_connections_per_address = options.max_connections_per_address;
  http_settings.trusted_proxies = options.trusted_proxies;
  http_settings.access_log = access_log.get();
  http_settings.tls = tls.get();
  quintara::HttpServer server(http_settings);
  quintara::serve_statistics(server, service, options.log_refusals, options.base_path);
  std::string banner;
  for (const quintara::ListenAddress &listener : options.listeners) {
    int bound = server.bind(listener.host, listener.port, listener_kind(listener.kind));
    if (bound < 0) {
      std::fprintf(stderr, "quintara-server: cannot listen on %s:%d\n", listener.host.c_str(), listener.port);
      return 1;
    }
    banner += listening_line(listener, bound) + "\n";
  }
  // Its own loop and its own small connection limit: scrapes neither wait
  // behind the public connections nor take their slots.
  std::unique_ptr<quintara::HttpServer> metrics_server;
  int metrics_bound = -1;
  if (options.metrics_listen) {
    quintara::HttpSettings metrics_settings = http_settings;
    metrics_settings.threads = 1;
    metrics_settings.limits.max_connections = quintara::kMetricsListenerConnections;
    metrics_settings.access_log = nullptr;  // scrapes are not the public's requests
    metrics_settings.tls = nullptr;
    metrics_settings.trusted_proxies.clear();
    metrics_server = std::make_unique<quintara::HttpServer>(metrics_settings);
    quintara::serve_metrics(*metrics_server, metrics, server, options.database);
    metrics_bound = metrics_server->bind(options.metrics_host, options.metrics_port);
    if (metrics_bound < 0) {
      std::fprintf(stderr, "quintara-server: cannot listen for metrics on %s:%d\n", options.metrics_host.c_str(),
                   options.metrics_port);
      return 1;
    }
  }
  server.start();
  if (metrics_server) metrics_server->start();
  // The public listeners' lines first, as scripts read the first line.
  std::fputs(banner.c_str(), stdout);
  if (metrics_server)
    std::printf("metrics on http://%s:%d%s\n", url_host(options.metrics_host).c_str(), metrics_bound,
                quintara::kMetricsPath);
  std::fflush(stdout);

  int signal_number = 0;
  while (sigwait(&stop_signals, &signal_number) == 0 && signal_number == SIGHUP) reload(tls.get(), access_log.get());
  // Queued reports are stored and answered first, then the connections end.
  if (metrics_server) metrics_server->stop();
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
