// Parsing of quintara-server's options with getopt_long.
#include "app/server_options.h"

#include "protocol/base_path.h"
#include "protocol/host_port.h"
#include "protocol/text_scan.h"

#include <getopt.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>

namespace quintara {
namespace {

// getopt_long's codes of the options that have no letter, above any letter's.
enum LongOptionId {
  // Starting at 256 keeps every code apart from the single characters getopt_long returns for
  // short options, and from '?', which it returns for errors.
  kMaxConnectionsOption = 256,
  kMaxConnectionsPerAddressOption,
  kRequestTimeoutOption,
  kMaxRequestHeadOption,
  kWalCheckpointOption,
  kReportsPerTransactionOption,
  kMaxGroupsOption,
  kUptimeSlackOption,
  kWrongPasswordsPerUserOption,
  kWrongPasswordsPerAddressOption,
  kRegistrationsPerAddressOption,
  kMaxTrackedClientsOption,
  kExemptAddressOption,
  kCacheMibOption,
  kTlsListenOption,
  kTlsCertOption,
  kTlsKeyOption,
  kProxyListenOption,
  kTrustedProxyOption,
  kAccessLogOption,
  kMetricsListenOption,
  kBasePathOption,
};

// Each entry has a null flag, so getopt_long returns the entry's last field as the code; the
// all-zero entry ends the table and must stay last.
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
    {"reports-per-transaction", required_argument, nullptr, kReportsPerTransactionOption},
    {"max-groups", required_argument, nullptr, kMaxGroupsOption},
    {"uptime-slack-s", required_argument, nullptr, kUptimeSlackOption},
    {"wrong-passwords-per-user", required_argument, nullptr, kWrongPasswordsPerUserOption},
    {"wrong-passwords-per-address", required_argument, nullptr, kWrongPasswordsPerAddressOption},
    {"registrations-per-address", required_argument, nullptr, kRegistrationsPerAddressOption},
    {"max-tracked-clients", required_argument, nullptr, kMaxTrackedClientsOption},
    {"exempt-address", required_argument, nullptr, kExemptAddressOption},
    {"cache-mib", required_argument, nullptr, kCacheMibOption},
    {"tls-listen", required_argument, nullptr, kTlsListenOption},
    {"tls-cert", required_argument, nullptr, kTlsCertOption},
    {"tls-key", required_argument, nullptr, kTlsKeyOption},
    {"proxy-listen", required_argument, nullptr, kProxyListenOption},
    {"trusted-proxy", required_argument, nullptr, kTrustedProxyOption},
    {"access-log", required_argument, nullptr, kAccessLogOption},
    {"metrics-listen", required_argument, nullptr, kMetricsListenOption},
    {"base-path", required_argument, nullptr, kBasePathOption},
    {nullptr, 0, nullptr, 0},
};

// The options that take a whole number, each with its range.
struct NumberOption {
  int code;
  const char *name;
  // The ServerOptions member this option sets, written through options.* in take_number_option.
  int ServerOptions::*field;
  // Inclusive bounds passed to parse_decimal; the same bounds are printed in the error message.
  int min, max;
};
// Searched by code, in order. An option listed here needs no case in the switch of
// parse_server_options, only an entry in kOptions and, for a letter, a place in the short option
// string.
constexpr NumberOption kNumberOptions[] = {
    {'t', "--threads", &ServerOptions::threads, 1, 64},
    {kMaxConnectionsOption, "--max-connections", &ServerOptions::max_connections, 1, INT_MAX},
    {kMaxConnectionsPerAddressOption, "--max-connections-per-address", &ServerOptions::max_connections_per_address, 1,
     INT_MAX},
    {kRequestTimeoutOption, "--request-timeout-s", &ServerOptions::request_timeout_s, 1, 3600},
    {kMaxRequestHeadOption, "--max-request-head-kib", &ServerOptions::max_request_head_kib, 1, 256},
    {kWalCheckpointOption, "--wal-checkpoint-mib", &ServerOptions::wal_checkpoint_mib, 1, 65536},
    {kReportsPerTransactionOption, "--reports-per-transaction", &ServerOptions::reports_per_transaction, 1,
     kMaxReportsPerTransaction},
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
  // Text made only of digits is a port alone and leaves `host` as the caller set it, so "8080"
  // keeps the default host. Empty text also takes this branch. When the port is refused, neither
  // output changes.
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

// Builds a parse whose outcome is Error and whose options stay at their defaults; main prints the
// text followed by the usage.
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
    // "--threads 65" is outside 1 to 64, so this returns "--threads must be 1 to 64".
    std::optional<int64_t> number = parse_decimal(value, number_option.min, number_option.max);
    if (!number)
      return error(std::string(number_option.name) + " must be " + std::to_string(number_option.min) + " to " +
                   std::to_string(number_option.max));
    // The range check keeps the number within int, so the cast keeps its value.
    options.*number_option.field = static_cast<int>(*number);
    return std::nullopt;
  }
  // Reached for '?', which getopt_long returns (with opterr at 0) for an unknown option or a
  // missing required argument, and for any code that has no table entry.
  return error("unknown option or missing value");
}

}  // namespace

// Builds the text in a fixed 8192-byte buffer, and snprintf cuts anything longer. The arguments
// fill the conversions in order, so a new default in the text needs its argument at the same place
// and of the matching type; the %lld, for example, is fed through a long long cast.
std::string server_usage() {
  char text[8192];
  std::snprintf(text, sizeof text,
                "usage: quintara-server [OPTIONS] DATABASE\n"
                "  DATABASE                 SQLite database file, created when missing\n"
                "  -l, --listen ADDRESS     where to listen for HTTP (default %s:%d); port 0 takes a free\n"
                "                           port, IPv6 addresses in brackets: [::1]:8080 (again for more)\n"
                "  --tls-listen ADDRESS     where to listen for HTTPS (port %d unless given; again for more)\n"
                "  --tls-cert FILE          the TLS certificate (PEM, the chain after it) and its key;\n"
                "  --tls-key FILE           both read again on SIGHUP\n"
                "  --proxy-listen ADDRESS   where to listen for HTTP after a PROXY protocol header (version\n"
                "                           1 or 2) that names the client (again for more)\n"
                "  --trusted-proxy ADDRESS[/BITS]\n"
                "                           a reverse proxy whose Forwarded or X-Forwarded-For names the\n"
                "                           client (again for more); others' such headers are ignored\n"
                "  --access-log FILE        one line per request in the combined log format, - for\n"
                "                           standard output; reopened on SIGHUP\n"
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
                "  --reports-per-transaction N\n"
                "                           reports stored together in one transaction at most, all\n"
                "                           answered after its commit; 1 commits each alone (default %d)\n"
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
                "  --metrics-listen ADDRESS serve Prometheus metrics at /metrics on a listener of their\n"
                "                           own (port %d unless given; port 0 takes a free one); without\n"
                "                           it nothing is counted\n"
                "  --base-path /PATH        serve every page, asset, JSON and document path under\n"
                "                           /PATH, for a proxy that passes the prefix on (at most %zu\n"
                "                           characters); reports are also taken at the root\n"
                "Client addresses are counted alone for IPv4, by their /64 for IPv6.\n"
                "Standard output has a line for each listener, the first one first: \"listening on\n"
                "http://ADDRESS:PORT\", \"listening on https://ADDRESS:PORT\" or \"listening on\n"
                "http://ADDRESS:PORT (PROXY protocol)\"; with --metrics-listen then \"metrics on\n"
                "http://ADDRESS:PORT/metrics\".\n",
                kDefaultListenHost, kDefaultListenPort, kDefaultTlsListenPort, kDefaultThreads, kDefaultMaxConnections,
                kDefaultMaxConnectionsPerAddress, kDefaultRequestTimeoutSeconds, kDefaultMaxRequestHeadKib,
                kDefaultWalCheckpointMib, kDefaultReportsPerTransaction, kDefaultMaxGroups,
                static_cast<long long>(kDefaultUptimeSlackSeconds), kDefaultWrongPasswordsPerUser,
                kDefaultWrongPasswordsPerAddress, kDefaultRegistrationsPerAddress, kDefaultMaxTrackedClients,
                kDefaultCacheMib, kDefaultMetricsPort, kMaxBasePathLength);
  // The buffer is copied into the returned string before it goes out of scope.
  return text;
}

// getopt_long wants a C-style argv, so the arguments get a program name in front and a null
// pointer at the end. argv points into `words`, so `words` must outlive the loop.
OptionsParse parse_server_options(const std::vector<std::string> &arguments) {
  std::vector<std::string> words = {"quintara-server"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  // std::string::data is non-const since C++17. getopt_long may reorder argv's pointers, but the
  // words themselves stay where they are.
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  OptionsParse parse;
  ServerOptions &options = parse.options;
  optind = 0;  // getopt starts afresh, also for a second parse in the same process
  // getopt_long then prints nothing itself; every problem comes back as an OptionsParse error.
  opterr = 0;
  int code;
  while ((code = getopt_long(static_cast<int>(words.size()), argv.data(), "l:g:t:qh", kOptions, nullptr)) != -1) {
    // Options without an argument leave optarg null, so value is empty for -q and -h.
    std::string value = optarg ? optarg : "";
    switch (code) {
      case 'l':
      case kTlsListenOption:
      case kProxyListenOption: {
        ListenAddress listener;
        // -l, --tls-listen and --proxy-listen differ only in the kind recorded and the default
        // port.
        listener.kind = code == 'l'                ? ListenAddress::Kind::Http
                        : code == kTlsListenOption ? ListenAddress::Kind::Https
                                                   : ListenAddress::Kind::Proxy;
        listener.host = kDefaultListenHost;
        listener.port = code == kTlsListenOption ? kDefaultTlsListenPort : kDefaultListenPort;
        if (!parse_listen(value, listener.host, listener.port)) return error("bad listen address '" + value + "'");
        // Only the first plain HTTP listener is copied into options.host and options.port; later
        // -l options just add listeners.
        if (code == 'l' && std::none_of(options.listeners.begin(), options.listeners.end(),
                                        [](const ListenAddress &l) { return l.kind == ListenAddress::Kind::Http; })) {
          options.host = listener.host;
          options.port = listener.port;
        }
        options.listeners.push_back(listener);
        break;
      }
      // A repeated --tls-cert, --tls-key or -g keeps the last value; the certificate and key pair
      // is checked only after the loop.
      case kTlsCertOption:
        options.tls_certificate_file = value;
        break;
      case kTlsKeyOption:
        options.tls_key_file = value;
        break;
      case kAccessLogOption:
        // An empty value is refused here because an empty access_log means no access log at all
        // when the server runs.
        if (value.empty()) return error("--access-log needs a file name, or - for standard output");
        options.access_log = value;
        break;
      case kTrustedProxyOption: {
        // Ranges accumulate in command-line order, and one bad range stops the whole parse.
        std::optional<AddressRange> range = parse_address_range(value);
        if (!range) return error("bad address for --trusted-proxy '" + value + "'");
        options.trusted_proxies.push_back(*range);
        break;
      }
      case 'g':
        options.groups_file = value;
        break;
      case 'q':
        options.log_refusals = false;
        break;
      // Returns at once, so options after -h are not parsed and no DATABASE is required.
      case 'h':
        parse.outcome = OptionsParse::Outcome::Help;
        return parse;
      case kMetricsListenOption:
        // Writes straight into options.metrics_host and metrics_port, so a later --metrics-listen
        // that gives only a port keeps the host from an earlier one.
        if (!parse_listen(value, options.metrics_host, options.metrics_port))
          return error("bad address for --metrics-listen '" + value + "'");
        options.metrics_listen = true;
        break;
      case kExemptAddressOption: {
        std::optional<AddressRange> range = parse_address_range(value);
        if (!range) return error("bad address for --exempt-address '" + value + "'");
        options.exempt_addresses.push_back(*range);
        break;
      }
      // normalise_base_path returns the form stored in base_path, or fills `why` for the message.
      case kBasePathOption: {
        std::string why;
        std::optional<std::string> base_path = normalise_base_path(value, why);
        if (!base_path) return error("bad --base-path '" + value + "': " + why);
        options.base_path = *base_path;
        break;
      }
      default:
        // Number options, and anything getopt_long refused, go through the table; a returned value
        // stops the parse with that error.
        if (std::optional<OptionsParse> refused = take_number_option(code, value, options)) return *refused;
    }
  }
  // GNU getopt_long moves operands after the options, so exactly one must remain: "quintara-server
  // -t 4 db.sqlite" ends with optind 3 of 4 words.
  if (optind + 1 != static_cast<int>(words.size())) return error("one DATABASE file is needed");
  // Checked after the loop, so --tls-cert and --tls-key may come before or after --tls-listen.
  bool serves_tls = std::any_of(options.listeners.begin(), options.listeners.end(),
                                [](const ListenAddress &l) { return l.kind == ListenAddress::Kind::Https; });
  if (serves_tls && (options.tls_certificate_file.empty() || options.tls_key_file.empty()))
    return error("--tls-listen needs --tls-cert FILE and --tls-key FILE");
  // With no listen option of any kind, one HTTP listener is added on options.host and
  // options.port, which no -l has changed.
  if (options.listeners.empty()) options.listeners.push_back({ListenAddress::Kind::Http, options.host, options.port});
  options.database = argv[static_cast<size_t>(optind)];  // getopt moved the operands last
  return parse;
}

}  // namespace quintara
