// Parsing of quintara-server's options with getopt_long.
#include "app/server_options.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace quintara {
namespace {

enum LongOnly {
  kMaxConnections = 256,
  kMaxConnectionsPerAddress,
  kRequestTimeout,
  kWalCheckpoint,
};

const option kOptions[] = {
    {"listen", required_argument, nullptr, 'l'},
    {"groups", required_argument, nullptr, 'g'},
    {"threads", required_argument, nullptr, 't'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"max-connections", required_argument, nullptr, kMaxConnections},
    {"max-connections-per-address", required_argument, nullptr, kMaxConnectionsPerAddress},
    {"request-timeout-s", required_argument, nullptr, kRequestTimeout},
    {"wal-checkpoint-mib", required_argument, nullptr, kWalCheckpoint},
    {nullptr, 0, nullptr, 0},
};

bool parse_number(const std::string &text, long min, long max, int &value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  long number = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || number < min || number > max) return false;
  value = static_cast<int>(number);
  return true;
}

// "ADDRESS", "ADDRESS:PORT", "[IPV6]:PORT" or just "PORT" (on loopback).
bool parse_listen(const std::string &text, std::string &host, int &port) {
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    if (close + 1 == text.size()) return true;
    return text[close + 1] == ':' && parse_number(text.substr(close + 2), 0, 65535, port);
  }
  if (text.find_first_not_of("0123456789") == std::string::npos) return parse_number(text, 0, 65535, port);
  size_t colon = text.rfind(':');
  host = text.substr(0, colon);
  return !host.empty() && (colon == std::string::npos || parse_number(text.substr(colon + 1), 0, 65535, port));
}

OptionsParse error(std::string text) {
  OptionsParse parse;
  parse.outcome = OptionsParse::Outcome::Error;
  parse.error = std::move(text);
  return parse;
}

}  // namespace

std::string server_usage() {
  ServerOptions d;
  char text[2048];
  std::snprintf(text, sizeof text,
                "usage: quintara-server [OPTIONS] DATABASE\n"
                "  DATABASE                 SQLite database file, created when missing\n"
                "  -l, --listen ADDRESS     where to listen (default %s:%d); port 0 takes a free port,\n"
                "                           IPv6 addresses in brackets: [::1]:8080\n"
                "  -g, --groups FILE        group descriptions, lines of \"ID DESCRIPTION\"; other\n"
                "                           groups are called \"Group N\"\n"
                "  -t, --threads N          event loops answering requests (default %d)\n"
                "  -q, --quiet              do not log refused requests\n"
                "  --max-connections N      open connections in all (default %d)\n"
                "  --max-connections-per-address N\n"
                "                           open connections from one client address (default %d)\n"
                "  --request-timeout-s S    a connection that has not sent a whole request S seconds\n"
                "                           after it opened or after its last reply is closed (default %d)\n"
                "  --wal-checkpoint-mib M   copy the write-ahead log into the database once it holds\n"
                "                           more than M MiB, then write it from its start (default %d)\n"
                "The first line on standard output is \"listening on http://ADDRESS:PORT\".\n",
                d.host.c_str(), d.port, d.threads, d.max_connections, d.max_connections_per_address,
                d.request_timeout_s, d.wal_checkpoint_mib);
  return text;
}

OptionsParse parse_server_options(const std::vector<std::string> &arguments) {
  std::vector<std::string> words = {"quintara-server"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  OptionsParse parse;
  ServerOptions &options = parse.options;
  optind = 0;  // getopt starts afresh, also for a second parse in the same process
  opterr = 0;
  int code;
  while ((code = getopt_long(static_cast<int>(words.size()), argv.data(), "l:g:t:qh", kOptions, nullptr)) != -1) {
    std::string value = optarg ? optarg : "";
    switch (code) {
      case 'l':
        if (!parse_listen(value, options.host, options.port)) return error("bad listen address '" + value + "'");
        break;
      case 'g':
        options.groups_file = value;
        break;
      case 't':
        if (!parse_number(value, 1, 64, options.threads)) return error("threads must be 1 to 64");
        break;
      case 'q':
        options.log_refusals = false;
        break;
      case 'h':
        parse.outcome = OptionsParse::Outcome::Help;
        return parse;
      case kMaxConnections:
        if (!parse_number(value, 1, INT_MAX, options.max_connections)) return error("bad --max-connections");
        break;
      case kMaxConnectionsPerAddress:
        if (!parse_number(value, 1, INT_MAX, options.max_connections_per_address))
          return error("bad --max-connections-per-address");
        break;
      case kRequestTimeout:
        if (!parse_number(value, 1, 3600, options.request_timeout_s))
          return error("--request-timeout-s must be 1 to 3600");
        break;
      case kWalCheckpoint:
        if (!parse_number(value, 1, 65536, options.wal_checkpoint_mib))
          return error("--wal-checkpoint-mib must be 1 to 65536");
        break;
      default:
        return error("unknown option or missing value");
    }
  }
  if (optind + 1 != static_cast<int>(words.size())) return error("one DATABASE file is needed");
  options.database = argv[static_cast<size_t>(optind)];  // getopt moved the operands last
  return parse;
}

}  // namespace quintara
