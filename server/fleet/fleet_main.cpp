// quintara-fleet: a simulated fleet of boxes that report to a statistics
// server through the real report protocol.
#include "fleet/fleet.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void print_usage(FILE *out) {
  std::fprintf(out,
               "usage: quintara-fleet -s ADDRESS:PORT [-b BOXES] [-g GROUPS] [-u BOXES_PER_USER]\n"
               "                      [-r ROUNDS] [-f FIRST_ROUND] [-p PAUSE] [-t THREADS] [-S SEED]\n"
               "  -s ADDRESS:PORT  the server, a numeric address (http:// in front is accepted)\n"
               "  -b BOXES         boxes (default 36)       -g GROUPS   groups (default 4)\n"
               "  -u N             boxes per user (default 2)\n"
               "  -r ROUNDS        every box reports once per round (default 1)\n"
               "  -f FIRST_ROUND   the round to start at (default 0): later rounds carry later uptimes\n"
               "  -p PAUSE         seconds between rounds (default 0; 600 is the boxes' interval)\n"
               "  -t THREADS       client threads (default 4)  -S SEED  fleet seed (default 1)\n"
               "Exits 0 when every report was stored.\n");
}

bool parse_server(std::string text, quintara::HttpEndpoint &server) {
  if (text.rfind("http://", 0) == 0) text = text.substr(7);
  if (!text.empty() && text.back() == '/') text.pop_back();
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  server.host = host;
  server.port = std::atoi(text.c_str() + colon + 1);
  return !host.empty() && server.port > 0 && server.port < 65536;
}

}  // namespace

int main(int argc, char **argv) {
  quintara::FleetOptions options;
  bool have_server = false;
  int option;
  while ((option = getopt(argc, argv, "s:b:g:u:r:f:p:t:S:h")) != -1) {
    switch (option) {
      case 's':
        have_server = parse_server(optarg, options.server);
        break;
      case 'b':
        options.boxes = std::atoi(optarg);
        break;
      case 'g':
        options.groups = std::atoi(optarg);
        break;
      case 'u':
        options.boxes_per_user = std::atoi(optarg);
        break;
      case 'r':
        options.rounds = std::atoi(optarg);
        break;
      case 'f':
        options.first_round = std::atoi(optarg);
        break;
      case 'p':
        options.round_pause_seconds = std::atoi(optarg);
        break;
      case 't':
        options.threads = std::atoi(optarg);
        break;
      case 'S':
        options.seed = static_cast<uint32_t>(std::strtoul(optarg, nullptr, 10));
        break;
      case 'h':
        print_usage(stdout);
        return 0;
      default:
        print_usage(stderr);
        return 2;
    }
  }
  if (!have_server || optind != argc || options.boxes < 1 || options.rounds < 1 || options.threads < 1) {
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
