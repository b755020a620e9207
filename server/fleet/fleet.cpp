// Fleet simulator: deterministic boxes, reports sent by worker threads.
#include "fleet/fleet.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace quintara {
namespace {

// A box's first uptime is this hash modulo 90 days in seconds, so it falls between 0 and one
// second under 90 days.
constexpr int64_t kMaxFirstUptime = 90 * 86400;  // seconds
// A round's draw that divides by 40 counts as a reboot, so roughly one box-round in 40 restarts.
constexpr uint32_t kRebootOneIn = 40;

// A small well-mixed hash (splitmix-style), so boxes differ without a
// random generator to share between threads.
uint32_t mix(uint32_t a, uint32_t b, uint32_t c) {
  // a and b fill the two halves of a 64-bit word, and c, multiplied, is folded in. Two
  // xor-shift-multiply rounds and a final xor-shift then spread every input bit over the 32 bits
  // returned. The same three inputs always give the same value. make_fleet passes 1 to 6 as c to
  // keep its attributes apart, and fleet_report passes the round.
  uint64_t x = (uint64_t{a} << 32 | b) ^ (uint64_t{c} * 0x9E3779B97F4A7C15ull);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>(x ^ (x >> 31));
}

// The name depends only on seed and user, so every box of a user reports the same name. User 0
// becomes "sat1" unless mix(seed, 0, 1) % 5 is 0, which happens for about one user in five. In
// that case a second hash picks one of the odd prefixes and the same number follows it.
std::string user_name(int user, uint32_t seed) {
  static const char *const kOdd[] = {"fox&wren", "a=b", "plus+minus", "two words", "m\xC3\xBCller", "<sat>"};
  std::string number = std::to_string(user + 1);
  if (mix(seed, static_cast<uint32_t>(user), 1) % 5 == 0)
    return kOdd[mix(seed, static_cast<uint32_t>(user), 2) % (sizeof kOdd / sizeof *kOdd)] + number;
  return "sat" + number;
}

}  // namespace

// Consecutive boxes share a user, as user = i / per_user. With 36 boxes, 2 per user and 4 groups,
// box 5 belongs to user 2 in group 2 % 4 + 1 = 3. A boxes_per_user or groups of zero or less is
// taken as 1, so neither division is by zero.
std::vector<SimulatedBox> make_fleet(const FleetOptions &options) {
  static const char *const kSystems[] = {"Linux-2.6.9", "Linux-2.6.12", "Linux-2.6.18"};
  static const char *const kDescriptions[] = {"living room", "bedroom", "kitchen", "attic", "none", "den & bar"};
  std::vector<SimulatedBox> fleet;
  int per_user = options.boxes_per_user > 0 ? options.boxes_per_user : 1;
  int groups = options.groups > 0 ? options.groups : 1;
  for (int i = 0; i < options.boxes; ++i) {
    int user = i / per_user;
    auto u = static_cast<uint32_t>(user);
    auto b = static_cast<uint32_t>(i);
    SimulatedBox box;
    box.index = i;
    char mac[13];
    // "0200" followed by i as 8 hex digits makes 12 characters plus the terminator, which fills
    // mac[13]. Box 26 gets "02000000001A".
    std::snprintf(mac, sizeof mac, "0200%08X", static_cast<unsigned>(i));
    box.identity.mac = mac;
    box.identity.user = user_name(user, options.seed);
    char password[16];
    // The password is keyed on the user and not the box, so all boxes of a user share it. "pw" and
    // 8 hex digits make 10 characters.
    std::snprintf(password, sizeof password, "pw%08x", mix(options.seed, u, 3));
    box.identity.password = password;
    box.identity.group = user % groups + 1;
    box.identity.os = kSystems[mix(options.seed, b, 4) % 3];
    box.identity.description = kDescriptions[mix(options.seed, b, 5) % 6];
    box.first_uptime = mix(options.seed, b, 6) % kMaxFirstUptime;
    fleet.push_back(box);
  }
  return fleet;
}

// Every round from 1 up to `round` is replayed from first_uptime, so the uptime for a round does
// not depend on which rounds ran before. A box with first_uptime 1000 and no reboot draw reports
// 1000 + 2 * kReportInterval in round 2.
BoxReport fleet_report(const SimulatedBox &box, int round, uint32_t seed) {
  BoxReport report = box.identity;
  int64_t uptime = box.first_uptime;
  for (int r = 1; r <= round; ++r) {
    uint32_t draw = mix(seed ^ 0x5EED, static_cast<uint32_t>(box.index), static_cast<uint32_t>(r));
    // A reboot restarts the uptime at 30 + draw % (kReportInterval - 30), which lies between 30
    // and kReportInterval - 1.
    uptime = draw % kRebootOneIn == 0 ? 30 + draw % (kReportInterval - 30) : uptime + kReportInterval;
  }
  report.uptime = uptime;
  return report;
}

// Rounds run one after another. Inside a round, threads - 1 workers and the calling thread take
// box indexes from one shared atomic counter. All of them are joined before the next round, so a
// box never reports a later round before an earlier one.
FleetResult run_fleet(const FleetOptions &options) {
  std::vector<SimulatedBox> fleet = make_fleet(options);
  std::atomic<long> stored{0}, refused{0}, failed{0};
  auto started = std::chrono::steady_clock::now();

  // A server that no longer takes connections ends the run: the remaining
  // reports would only fail the same way.
  std::atomic<bool> server_gone{false};
  for (int round = options.first_round; round < options.first_round + options.rounds && !server_gone; ++round) {
    // The pause falls only between rounds and never before the first. It is counted in
    // result.seconds.
    if (round > options.first_round && options.round_pause_seconds > 0)
      std::this_thread::sleep_for(std::chrono::seconds(options.round_pause_seconds));
    std::atomic<size_t> next{0};
    auto work = [&] {
      // next++ is atomic, so each index goes to exactly one thread. server_gone is checked before
      // every report, which stops all threads soon after one connect fails.
      for (size_t i; !server_gone && (i = next++) < fleet.size();) {
        BoxReport report = fleet_report(fleet[i], round, options.seed);
        HttpExchange exchange = http_get(
            options.server, report_target(compose_report_query(report, report_key(report))), ReadMode::WholeReply);
        if (exchange.status == 200)
          ++stored;
        else if (exchange.status >= 400 && exchange.status < 500)
          ++refused;
        else
          ++failed;
        // Only a failed connect ends the run. A connection that returns no status line counts as
        // failed, but the reports go on.
        if (!exchange.connected) server_gone = true;
      }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < options.threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread &worker : workers) worker.join();
  }

  FleetResult result;
  result.stored = stored;
  result.refused = refused;
  result.failed = failed;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

}  // namespace quintara
