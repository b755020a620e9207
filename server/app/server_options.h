// The command line of quintara-server.
#pragma once

#include "model/defaults.h"
#include "protocol/client_address.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quintara {

struct ServerOptions {
  std::string host = kDefaultListenHost;
  int port = kDefaultListenPort;
  std::string groups_file;
  std::string database;
  int threads = kDefaultThreads;  // event loops
  bool log_refusals = true;
  int max_connections = kDefaultMaxConnections;
  int max_connections_per_address = kDefaultMaxConnectionsPerAddress;
  int request_timeout_s = kDefaultRequestTimeoutSeconds;
  int max_request_head_kib = kDefaultMaxRequestHeadKib;
  int wal_checkpoint_mib = kDefaultWalCheckpointMib;
  // What reports may do (ReportPolicy in store/report_policy.h).
  int max_groups = kDefaultMaxGroups;
  int uptime_slack_s = static_cast<int>(kDefaultUptimeSlackSeconds);
  int wrong_passwords_per_user = kDefaultWrongPasswordsPerUser;
  int wrong_passwords_per_address = kDefaultWrongPasswordsPerAddress;
  int registrations_per_address = kDefaultRegistrationsPerAddress;
  int max_tracked_clients = kDefaultMaxTrackedClients;
  std::vector<AddressRange> exempt_addresses;  // from the per-address limits
  int cache_mib = kDefaultCacheMib;            // rendered documents kept
  std::string base_path = kDefaultBasePath;    // every path is served under it; "" or "/a[/b...]"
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
