// The command line of quintara-server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quintara {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string groups_file;
  std::string database;
  int threads = 2;  // event loops
  bool log_refusals = true;
  int max_connections = 10000;
  int max_connections_per_address = 64;
  int request_timeout_s = 10;
  int wal_checkpoint_mib = 16;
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
