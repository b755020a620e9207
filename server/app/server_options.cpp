// Parsing of quintara-server's options with getopt_long.
#include "app/server_options.h"

#include "protocol/base_path.h"
#include "protocol/host_port.h"
#include "protocol/text_scan.h"

#include <getopt.h>

#include <climits>
#include <cstdio>
#include <optional>

namespace quintara {
namespace {

// getopt_long's codes of the options that have no letter, above any letter's.
enum LongOptionId {
  kMaxConnectionsOption = 256,
  kMaxConnectionsPerAddressOption,
  kRequestTimeoutOption,
  kMaxRequestHeadOption,
  kWalCheckpointOption,
  kMaxGroupsOption,
  kUptimeSlackOption,
  kWrongPasswordsPerUserOption,
  kWrongPasswordsPerAddressOption,
  kRegistrationsPerAddressOption,
  kMaxTrackedClientsOption,
  kExemptAddressOption,
  kCacheMibOption,
  kBasePathOption,
};

const option kOptions[] = {
    {"listen", required_argument, nullptr, 'l'},
    {"groups", required_argument, nullptr, 'g'},
    {"threads", required_argument, nullptr, 't'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"max-connections", required_argument, nullptr, kMaxConnectionsOption},
    {"max-connections-per-address", required_argument, nullptr, kMaxConnectionsPerAddressOption},
    {"request-timeout-s", required_argument, nullptr, kRequestTimeoutOption},
    {"max-request-head-kib", required_argument, nullptr, kMaxRequestHeadOption},
    {"wal-checkpoint-mib", required_argument, nullptr, kWalCheckpointOption},
    {"max-groups", required_argument, nullptr, kMaxGroupsOption},
    {"uptime-slack-s", required_argument, nullptr, kUptimeSlackOption},
    {"wrong-passwords-per-user", required_argument, nullptr, kWrongPasswordsPerUserOption},
    {"wrong-passwords-per-address", required_argument, nullptr, kWrongPasswordsPerAddressOption},
    {"registrations-per-address", required_argument, nullptr, kRegistrationsPerAddressOption},
    {"max-tracked-clients", required_argument, nullptr, kMaxTrackedClientsOption},
    {"exempt-address", required_argument, nullptr, kExemptAddressOption},
    {"cache-mib", required_argument, nullptr, kCacheMibOption},
    {"base-path", required_argument, nullptr, kBasePathOption},
    {nullptr, 0, nullptr, 0},
};

// The options that take a whole number, each with its range.
struct NumberOption {
  int code;
  const char *name;
  int ServerOptions::*field;
  int min, max;
};
constexpr NumberOption kNumberOptions[] = {
    {'t', "--threads", &ServerOptions::threads, 1, 64},
    {kMaxConnectionsOption, "--max-connections", &ServerOptions::max_connections, 1, INT_MAX},
    {kMaxConnectionsPerAddressOption, "--max-connections-per-address", &ServerOptions::max_connections_per_address, 1,
     INT_MAX},
    {kRequestTimeoutOption, "--request-timeout-s", &ServerOptions::request_timeout_s, 1, 3600},
    {kMaxRequestHeadOption, "--max-request-head-kib", &ServerOptions::max_request_head_kib, 1, 256},
    {kWalCheckpointOption, "--wal-checkpoint-mib", &ServerOptions::wal_checkpoint_mib, 1, 65536},
    {kMaxGroupsOption, "--max-groups", &ServerOptions::max_groups, 1, INT_MAX},
    {kUptimeSlackOption, "--uptime-slack-s", &ServerOptions::uptime_slack_s, 0, INT_MAX},
    {kWrongPasswordsPerUserOption, "--wrong-passwords-per-user", &ServerOptions::wrong_passwords_per_user, 1, INT_MAX},
    {kWrongPasswordsPerAddressOption, "--wrong-passwords-per-address", &ServerOptions::wrong_passwords_per_address, 1,
     INT_MAX},
    {kRegistrationsPerAddressOption, "--registrations-per-address", &ServerOptions::registrations_per_address, 1,
     INT_MAX},
    {kMaxTrackedClientsOption, "--max-tracked-clients", &ServerOptions::max_tracked_clients, 1, INT_MAX},
    {kCacheMibOption, "--cache-mib", &ServerOptions::cache_mib, 1, 65536},
};

// "ADDRESS", "ADDRESS:PORT", "[IPV6]:PORT" or just "PORT" (on loopback).
bool parse_listen(const std::string &text, std::string &host, int &port) {
  if (text.find_first_not_of("0123456789") == std::string::npos) {
    std::optional<int> alone = parse_port(text);
    if (alone) port = *alone;
    return alone.has_value();
  }
  std::optional<HostPort> address = parse_host_port(text);
  if (!address) return false;
  host = address->host;
  if (address->port) port = *address->port;
  return true;
}

OptionsParse error(std::string text) {
  OptionsParse parse;
  parse.outcome = OptionsParse::Outcome::Error;
  parse.error = std::move(text);
  return parse;
}

// Sets the number option `code` from `value`; none, or the error to report.
std::optional<OptionsParse> take_number_option(int code, const std::string &value, ServerOptions &options) {
  for (const NumberOption &number_option : kNumberOptions) {
    if (number_option.code != code) continue;
    std::optional<int64_t> number = parse_decimal(value, number_option.min, number_option.max);
    if (!number)
      return error(std::string(number_option.name) + " must be " + std::to_string(number_option.min) + " to " +
                   std::to_string(number_option.max));
    options.*number_option.field = static_cast<int>(*number);
    return std::nullopt;
  }
  return error("unknown option or missing value");
}

}  // namespace

std::string server_usage() {
  char text[4096];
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
                "  --max-request-head-kib K a request head (its lines up to the blank one) longer than\n"
                "                           K KiB is refused with 431 (default %d)\n"
                "  --wal-checkpoint-mib M   copy the write-ahead log into the database once it holds\n"
                "                           more than M MiB, then write it from its start (default %d)\n"
                "  --max-groups N           without -g, reports make new groups up to N in all (default %d)\n"
                "  --uptime-slack-s S       a box's uptime may pass its last one plus the time since by\n"
                "                           S seconds (default %lld)\n"
                "  --wrong-passwords-per-user N\n"
                "  --wrong-passwords-per-address N\n"
                "                           wrong passwords a minute for one user name, and from one\n"
                "                           client address (default %d and %d); past them 429\n"
                "  --registrations-per-address N\n"
                "                           reports that add a box, an hour from one client address\n"
                "                           (default %d); past them 429\n"
                "  --max-tracked-clients N  addresses and user names each of those limits counts at most;\n"
                "                           the least recently counted is forgotten first (default %d)\n"
                "  --exempt-address ADDRESS[/BITS]\n"
                "                           a client the per-address limits do not count, such as a\n"
                "                           simulated fleet on this host (again for more)\n"
                "  --cache-mib M            rendered documents, pages and JSON kept, M MiB in all; the\n"
                "                           least recently used go first (default %d)\n"
                "  --base-path /PATH        serve every page, asset, JSON and document path under\n"
                "                           /PATH, for a proxy that passes the prefix on (at most %zu\n"
                "                           characters); reports are also taken at the root\n"
                "Client addresses are counted alone for IPv4, by their /64 for IPv6.\n"
                "The first line on standard output is \"listening on http://ADDRESS:PORT\".\n",
                kDefaultListenHost, kDefaultListenPort, kDefaultThreads, kDefaultMaxConnections,
                kDefaultMaxConnectionsPerAddress, kDefaultRequestTimeoutSeconds, kDefaultMaxRequestHeadKib,
                kDefaultWalCheckpointMib, kDefaultMaxGroups, static_cast<long long>(kDefaultUptimeSlackSeconds),
                kDefaultWrongPasswordsPerUser, kDefaultWrongPasswordsPerAddress, kDefaultRegistrationsPerAddress,
                kDefaultMaxTrackedClients, kDefaultCacheMib, kMaxBasePathLength);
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
      case 'q':
        options.log_refusals = false;
        break;
      case 'h':
        parse.outcome = OptionsParse::Outcome::Help;
        return parse;
      case kExemptAddressOption: {
        std::optional<AddressRange> range = parse_address_range(value);
        if (!range) return error("bad address for --exempt-address '" + value + "'");
        options.exempt_addresses.push_back(*range);
        break;
      }
      case kBasePathOption: {
        std::string why;
        std::optional<std::string> base_path = normalise_base_path(value, why);
        if (!base_path) return error("bad --base-path '" + value + "': " + why);
        options.base_path = *base_path;
        break;
      }
      default:
        if (std::optional<OptionsParse> refused = take_number_option(code, value, options)) return *refused;
    }
  }
  if (optind + 1 != static_cast<int>(words.size())) return error("one DATABASE file is needed");
  options.database = argv[static_cast<size_t>(optind)];  // getopt moved the operands last
  return parse;
}

}  // namespace quintara
