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
               "Exits 0 when every report was stored.\n",
               defaults.boxes, defaults.groups, defaults.boxes_per_user, defaults.rounds, defaults.first_round,
               defaults.round_pause_seconds, static_cast<long long>(quintara::kReportInterval), defaults.threads,
               static_cast<unsigned>(defaults.seed));
}

bool parse_server(std::string_view text, quintara::HttpEndpoint &server) {
  quintara::take_prefix(text, "http://");
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  std::optional<quintara::HostPort> address = quintara::parse_host_port(text);
  if (!address || !address->port || *address->port == 0) return false;
  server.host = address->host;
  server.port = *address->port;
  return true;
}

// A count or a round number: a whole number of at least `min`.
bool parse_count(const char *text, int min, int &value) {
  std::optional<int64_t> number = quintara::parse_decimal(text, min, INT_MAX);
  if (number) value = static_cast<int>(*number);
  return number.has_value();
}

}  // namespace

int main(int argc, char **argv) {
  quintara::FleetOptions options;
  bool have_server = false;
  int option;
  bool usable = true;
  while ((option = getopt(argc, argv, "s:b:g:u:r:f:p:t:S:h")) != -1) {
    switch (option) {
      case 's':
        have_server = parse_server(optarg, options.server);
        break;
      case 'b':
        usable = usable && parse_count(optarg, 1, options.boxes);
        break;
      case 'g':
        usable = usable && parse_count(optarg, 1, options.groups);
        break;
      case 'u':
        usable = usable && parse_count(optarg, 1, options.boxes_per_user);
        break;
      case 'r':
        usable = usable && parse_count(optarg, 1, options.rounds);
        break;
      case 'f':
        usable = usable && parse_count(optarg, 0, options.first_round);
        break;
      case 'p':
        usable = usable && parse_count(optarg, 0, options.round_pause_seconds);
        break;
      case 't':
        usable = usable && parse_count(optarg, 1, options.threads);
        break;
      case 'S': {
        std::optional<int64_t> seed = quintara::parse_decimal(optarg, 0, UINT32_MAX);
        if (seed) options.seed = static_cast<uint32_t>(*seed);
        usable = usable && seed.has_value();
        break;
      }
      case 'h':
        print_usage(stdout);
        return 0;
      default:
        print_usage(stderr);
        return 2;
    }
  }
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
  return result.stored == total ? 0 : 1;
}
