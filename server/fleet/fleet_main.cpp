// quintara-fleet: a simulated fleet of boxes that report to a statistics
// server through the real report protocol.
#include "fleet/fleet.h"
#include "protocol/host_port.h"
#include "protocol/text_scan.h"

#include <getopt.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

// The defaults are read from a default-constructed FleetOptions, so the text follows any change to
// them. kReportInterval is cast so that it matches %lld.
void print_usage(FILE *out) {
  const quintara::FleetOptions defaults;
  std::fprintf(out,
               "usage: quintara-fleet -s ADDRESS:PORT [-b BOXES] [-g GROUPS] [-u BOXES_PER_USER]\n"
               "                      [-r ROUNDS] [-f FIRST_ROUND] [-p PAUSE] [-t THREADS] [-S SEED]\n"
               "  -s ADDRESS:PORT  the server, a numeric address (http:// in front is accepted)\n"
               "  -b BOXES         boxes (default %d)       -g GROUPS   groups (default %d)\n"
               "  -u N             boxes per user (default %d)\n"
               "  -r ROUNDS        every box reports once per round (default %d)\n"
               "  -f FIRST_ROUND   the round to start at (default %d): later rounds carry later uptimes\n"
               "  -p PAUSE         seconds between rounds (default %d; %lld is the boxes' interval)\n"
               "  -t THREADS       client threads (default %d)  -S SEED  fleet seed (default %u)\n"
               "Exits 0 when every report was stored. The server must let this host report many\n"
               "boxes and rounds faster than the clock: quintara-server --exempt-address ADDRESS\n"
               "--uptime-slack-s S (S at least 600 times the rounds), and its groups 1..GROUPS.\n",
               defaults.boxes, defaults.groups, defaults.boxes_per_user, defaults.rounds, defaults.first_round,
               defaults.round_pause_seconds, static_cast<long long>(quintara::kReportInterval), defaults.threads,
               static_cast<unsigned>(defaults.seed));
}

bool parse_server(std::string_view text, quintara::HttpEndpoint &server) {
  quintara::take_prefix(text, "http://");
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  std::optional<quintara::HostPort> address = quintara::parse_host_port(text);
  // A missing port or port 0 is refused.
  if (!address || !address->port || *address->port == 0) return false;
  server.host = address->host;
  server.port = *address->port;
  return true;
}

// The options that take a whole number: each sets a field, from its least value up.
struct NumberOption {
  int letter;
  int quintara::FleetOptions::*field;
  int min;
};
// -S is handled apart from this table because the seed is unsigned and its range reaches
// UINT32_MAX.
constexpr NumberOption kNumberOptions[] = {
    {'b', &quintara::FleetOptions::boxes, 1},          {'g', &quintara::FleetOptions::groups, 1},
    {'u', &quintara::FleetOptions::boxes_per_user, 1}, {'r', &quintara::FleetOptions::rounds, 1},
    {'f', &quintara::FleetOptions::first_round, 0},    {'p', &quintara::FleetOptions::round_pause_seconds, 0},
    {'t', &quintara::FleetOptions::threads, 1},
};

// A letter not found in the table returns false. A value below the entry's minimum or above
// INT_MAX leaves the field unchanged and returns false. For example, "-t 0" fails because threads
// must be at least 1, while "-f 0" is accepted.
bool parse_number_option(int letter, const char *text, quintara::FleetOptions &options) {
  for (const NumberOption &number_option : kNumberOptions) {
    if (number_option.letter != letter) continue;
    std::optional<int64_t> number = quintara::parse_decimal(text, number_option.min, INT_MAX);
    if (number) options.*number_option.field = static_cast<int>(*number);
    return number.has_value();
  }
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  quintara::FleetOptions options;
  bool have_server = false;
  bool usable = true;
  int option;
  // Every letter except h takes an argument. getopt returns '?' for an unknown letter or a missing
  // argument.
  while ((option = getopt(argc, argv, "s:b:g:u:r:f:p:t:S:h")) != -1) {
    switch (option) {
      case 's':
        // A later -s replaces both the endpoint and have_server. If the last -s is invalid, an
        // earlier valid one does not help.
        have_server = parse_server(optarg, options.server);
        break;
      case 'S': {
        std::optional<int64_t> seed = quintara::parse_decimal(optarg, 0, UINT32_MAX);
        if (seed) options.seed = static_cast<uint32_t>(*seed);
        // usable only ever turns false, so one bad value fails the run even though the remaining
        // options are still parsed.
        usable = usable && seed.has_value();
        break;
      }
      case 'h':
        print_usage(stdout);
        return 0;
      case '?':
        print_usage(stderr);
        return 2;
      default:
        // The parse is written first so that it runs even after usable has become false.
        usable = parse_number_option(option, optarg, options) && usable;
    }
  }
  // Leftover non-option arguments count as an error too. Exit code 2 marks every usage error.
  if (!have_server || !usable || optind != argc) {
    print_usage(stderr);
    return 2;
  }

  quintara::FleetResult result = quintara::run_fleet(options);
  long total = result.stored + result.refused + result.failed;
  std::printf(
      "fleet: %d boxes in %d groups, %d round(s): %ld stored, %ld refused, %ld failed in %.2f s (%.0f reports/s)\n",
      options.boxes, options.groups, options.rounds, result.stored, result.refused, result.failed, result.seconds,
      result.seconds > 0 ? total / result.seconds : 0.0);
  // A run that stopped on a lost server has at least one failed report, so it exits 1.
  return result.stored == total ? 0 : 1;
}
