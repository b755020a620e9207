// The command line of quintara-server.
#pragma once

#include "model/defaults.h"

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
