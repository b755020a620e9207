// The command line of quintara-server.
#pragma once

#include "model/defaults.h"
#include "protocol/client_address.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quintara {

// Where the server takes connections, and what comes on them.
struct ListenAddress {
  enum class Kind { Http, Https, Proxy } kind = Kind::Http;  // Proxy: PROXY protocol header, then HTTP
  std::string host;
  int port = 0;
};

struct ServerOptions {
  // The first --listen (the default one when none is given).
  std::string host = kDefaultListenHost;
  int port = kDefaultListenPort;
  // Every listener in the order given; the default one when none is.
  std::vector<ListenAddress> listeners;
  std::string tls_certificate_file;
  std::string tls_key_file;
  std::vector<AddressRange> trusted_proxies;  // whose forwarding headers name the client
  std::string access_log;                     // none when empty; "-" standard output
  std::string groups_file;
  std::string database;
  int threads = kDefaultThreads;  // event loops
  bool log_refusals = true;
  int max_connections = kDefaultMaxConnections;
  int max_connections_per_address = kDefaultMaxConnectionsPerAddress;
  int request_timeout_s = kDefaultRequestTimeoutSeconds;
  int max_request_head_kib = kDefaultMaxRequestHeadKib;
  int wal_checkpoint_mib = kDefaultWalCheckpointMib;
  int reports_per_transaction = kDefaultReportsPerTransaction;  // the group commit's largest batch
  // What reports may do (ReportPolicy in store/report_policy.h).
  int max_groups = kDefaultMaxGroups;
  int uptime_slack_s = static_cast<int>(kDefaultUptimeSlackSeconds);
  int wrong_passwords_per_user = kDefaultWrongPasswordsPerUser;
  int wrong_passwords_per_address = kDefaultWrongPasswordsPerAddress;
  int registrations_per_address = kDefaultRegistrationsPerAddress;
  int max_tracked_clients = kDefaultMaxTrackedClients;
  std::vector<AddressRange> exempt_addresses;  // from the per-address limits
  int cache_mib = kDefaultCacheMib;            // rendered documents kept
  // Where /metrics is served, on a listener of its own; no metrics are kept without it.
  bool metrics_listen = false;
  std::string metrics_host = kDefaultListenHost;
  int metrics_port = kDefaultMetricsPort;
  std::string base_path = kDefaultBasePath;  // every path is served under it; "" or "/a[/b...]"
};

struct OptionsParse {
  enum class Outcome { Run, Help, Error } outcome = Outcome::Run;
  ServerOptions options;
  std::string error;  // for Error
};

// `arguments` without the program name.
OptionsParse parse_server_options(const std::vector<std::string> &arguments);
std::string server_usage();

}  // namespace quintara
