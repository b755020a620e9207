// quintara-server under the attacks an anonymous client on the internet can
// make, one figure per attack: what the server took and what it cost it.
// Each attack runs against its own server process over a fresh database, is
// bounded in count and time, talks to loopback only and ends by itself; a
// refusal by the server is a figure like any other.
#include "fleet/report_client.h"
#include "protocol/report_fields.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/loopback_http_client.h"
#include "support/proc_info.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "support/slow_clients.h"

#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReplyTimeoutMs = 30000;         // for a report or a page; a healthy server needs milliseconds
constexpr double kCreationSecondsLimit = 180;  // for making groups
constexpr int kConnectionsPerAddress = 50;     // below the server's default per-address limit of 64
constexpr double kHeadsSecondsLimit = 120;     // for sending every request head
constexpr int kHeadPieceBytes = 65536;         // bytes of a head sent at once
constexpr double kHeadsHoldSeconds = 2;        // the heads stay open after the last byte went out
constexpr size_t kHeadFields = 90;             // header fields a head's size is spread over
constexpr int kOpenTimeoutMs = 20000;          // for opening the idle connections
constexpr int kSlotRequestGapMs = 1000;        // between the requests of /, and the time each may take
constexpr long kDescriptorLimit = 256;         // of the server under the descriptor flood
constexpr int kMigrationUsers = 20;
constexpr int kMigrationKillPoints = 40;  // at most this many syncs of the first start are tried

const char *const kAttacks[] = {"groups",   "cache",         "heads",       "slots",     "takeover",
                                "guessing", "registrations", "descriptors", "migration", "smaller"};

struct Settings {
  std::string server_binary = QUINTARA_SERVER_BINARY;
  std::string work_dir;  // where the databases go; the system's temporary folder when empty
  std::string only;      // one attack by name; all when empty
  int groups = 80000;
  int cache_groups = 5000;
  int cache_requests = 2000;
  int heads = 4000;
  int head_kib = 400;
  int settle_seconds = 30;
  int slot_addresses = 160;
  int slots_per_address = 64;
  int slot_requests = 30;
  int burst_seconds = 5;
  int flood_connections = 1000;
  int flood_seconds = 10;
  int client_threads = 8;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double mib(long kib) { return kib / 1024.0; }

long rss_kib(pid_t pid) { return kit::procStatusValue(pid, "VmRSS"); }

kit::ChildOptions server_command(const Settings &settings, const std::string &database,
                                 const std::vector<std::string> &options = {}) {
  return kit::quietServerCommand(settings.server_binary, database, options);
}

// ---- Reports and requests ---------------------------------------------------

std::string mac_text(uint64_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%012llX", static_cast<unsigned long long>(number & 0xFFFFFFFFFFFFull));
  return text;
}

quintara::BoxReport box_report(uint64_t mac, const std::string &user, const std::string &password, int32_t group,
                               int64_t uptime, const std::string &description = "") {
  quintara::BoxReport report;
  report.mac = mac_text(mac);
  report.user = user;
  report.password = password;
  report.group = group;
  report.uptime = uptime;
  report.os = "Linux-2.6.9";
  report.description = description.empty() ? "box " + report.mac.substr(8) : description;
  return report;
}

// A report as a box sends it, with the check key it computes; the status of
// the reply, 0 when none came.
int send_report(int port, const quintara::BoxReport &report) {
  std::string target = quintara::report_target(quintara::compose_report_query(report, quintara::report_key(report)));
  return kit::httpExchange(port, kit::httpGet(target), kReplyTimeoutMs).status();
}

struct Fetched {
  kit::HttpResult result;
  double ms = 0;
};

Fetched fetch(int port, const std::string &target) {
  auto started = Clock::now();
  Fetched fetched;
  fetched.result = kit::httpExchange(port, kit::httpGet(target), kReplyTimeoutMs);
  fetched.ms = seconds_since(started) * 1000;
  return fetched;
}

using Statuses = std::map<int, long>;  // status -> replies; 0 for none

std::string statuses_text(const Statuses &statuses) {
  std::string text;
  for (const auto &[status, count] : statuses)
    text += (text.empty() ? "" : ", ") + (status == 0 ? std::string("no reply") : std::to_string(status)) + " x" +
            std::to_string(count);
  return text.empty() ? "none" : text;
}

struct Load {
  Statuses statuses;
  long sent = 0;
  double seconds = 0;
  long count(int status) const { return statuses.count(status) ? statuses.at(status) : 0; }
};

// request(i) for i = 0, 1, 2, ... from `threads` threads at once, until
// `count` have been made or `seconds` have passed; each gives its status.
Load run_load(int threads, long count, double seconds, const std::function<int(long)> &request) {
  std::atomic<long> next{0};
  std::vector<Statuses> seen(static_cast<size_t>(threads));
  const auto started = Clock::now();
  const auto deadline = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      while (Clock::now() < deadline) {
        long index = next++;
        if (index >= count) break;
        ++seen[static_cast<size_t>(t)][request(index)];
      }
    });
  for (std::thread &worker : workers) worker.join();
  Load load;
  load.seconds = seconds_since(started);
  for (const Statuses &part : seen)
    for (const auto &[status, n] : part) {
      load.statuses[status] += n;
      load.sent += n;
    }
  return load;
}

// Reports of one user, each a new box in a new group numbered from 1.
Load make_groups(int port, int groups, int threads) {
  return run_load(threads, groups, kCreationSecondsLimit, [port](long i) {
    return send_report(port,
                       box_report(0x020000000000ull + uint64_t(i), "grouper", "pw-grouper", int32_t(i + 1), 5000));
  });
}

// The number in <NAME>N</NAME> of an XML document, -1 when it has none.
long xml_number(const std::string &xml, const std::string &name) {
  size_t at = xml.find("<" + name + ">");
  return at == std::string::npos ? -1 : std::atol(xml.c_str() + at + name.size() + 2);
}

// The texts of every <NAME>...</NAME> in the document, in order.
std::vector<std::string> xml_texts(const std::string &xml, const std::string &name) {
  std::vector<std::string> texts;
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    size_t end = xml.find(close, at);
    if (end == std::string::npos) break;
    texts.push_back(xml.substr(at + open.size(), end - at - open.size()));
  }
  return texts;
}

std::string percent_encode(const std::string &text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string percent_decode(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// ---- 1. groups: anyone may create groups --------------------------------------

void attack_groups(const Settings &settings, const kit::ScratchDir &scratch) {
  kit::ServerProcess server(server_command(settings, scratch.file("groups.db")));
  Load load = make_groups(server.port(), settings.groups, settings.client_threads);
  Fetched document = fetch(server.port(), "/getXML.php?group=1&limit=10");
  Fetched front = fetch(server.port(), "/");
  long listed = xml_number(document.result.body(), "groups");
  std::printf(
      "groups:        %ld groups created: %ld reports for new group numbers from one address in %.1f s (%.0f/s; %s)\n",
      listed, load.sent, load.seconds, load.sent / load.seconds, statuses_text(load.statuses).c_str());
  std::printf(
      "               document /getXML.php?group=1&limit=10: %zu bytes in %.0f ms (status %d); front page /: %zu bytes "
      "in %.0f ms (status %d); server RSS %.0f MiB\n",
      document.result.body().size(), document.ms, document.result.status(), front.result.body().size(), front.ms,
      front.result.status(), mib(rss_kib(server.pid())));
  server.stop(SIGTERM);
}

// ---- 2. cache: every document asked for is kept ------------------------------

void attack_cache(const Settings &settings, const kit::ScratchDir &scratch) {
  // The groups come as from an operator's groups file: from an exempt address,
  // with room for all of them, so that every document is large.
  kit::ServerProcess server(
      server_command(settings, scratch.file("cache.db"),
                     {"--exempt-address", "127.0.0.1", "--max-groups", std::to_string(settings.cache_groups)}));
  const int port = server.port();
  make_groups(port, settings.cache_groups, settings.client_threads);
  const long groups = xml_number(fetch(port, "/getXML.php?group=1&limit=10").result.body(), "groups");
  const long before = rss_kib(server.pid());
  std::atomic<long long> bytes{0};
  Load load = run_load(4, settings.cache_requests, kCreationSecondsLimit, [port, &bytes](long i) {
    kit::HttpResult result = kit::httpExchange(
        port, kit::httpGet("/getXML.php?user=NOBODY" + std::to_string(i) + "&limit=100"), kReplyTimeoutMs);
    bytes += static_cast<long long>(result.body().size());
    return result.status();
  });
  const long after = rss_kib(server.pid());
  std::printf(
      "cache:         %ld documents of distinct unknown users (%.1f MiB in all) with %ld groups present, in %.1f s "
      "(%s): server RSS %.0f MiB before, %.0f MiB after (peak %.0f MiB)\n",
      load.sent, bytes / double(1 << 20), groups, load.seconds, statuses_text(load.statuses).c_str(), mib(before),
      mib(after), mib(server.peakRssKib()));
  server.stop(SIGTERM);
}

// ---- 3. heads: large request heads held open ---------------------------------

void attack_heads(const Settings &settings, const kit::ScratchDir &scratch) {
  kit::ServerProcess server(
      server_command(settings, scratch.file("heads.db"),
                     {"--max-connections", std::to_string(std::max(10000, settings.heads + 100))}));
  const int port = server.port();
  const long before = rss_kib(server.pid());
  // A request head that never ends: no empty line after its last field. Its
  // size is in a few long fields, since a server that counts fields refuses
  // a head of many short ones early.
  std::string head = "GET /getXML.php?group=1&limit=10 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const size_t head_bytes = size_t(settings.head_kib) * 1024;
  const size_t field_bytes = std::max<size_t>(64, (head_bytes - head.size()) / kHeadFields);
  for (int field = 0; head.size() < head_bytes; ++field) {
    const std::string name = "X-Padding-" + std::to_string(field) + ": ";
    const size_t line = std::min(field_bytes, head_bytes - head.size());
    head += name + std::string(line > name.size() + 3 ? line - name.size() - 2 : 1, 'p') + "\r\n";
  }

  struct Held {
    int fd = -1;
    bool opened = false;
    size_t sent = 0;
    int status = 0;  // of a reply that came, 0 when none did
    bool ended = false;
  };
  std::vector<Held> held(static_cast<size_t>(settings.heads));
  int unopened = 0;
  for (size_t i = 0; i < held.size(); ++i) {
    held[i].fd = kit::connectLoopback(port, kit::loopbackAddress(2 + uint32_t(i / kConnectionsPerAddress)), true);
    held[i].opened = held[i].fd >= 0;
    if (!held[i].opened) {
      held[i].ended = true;
      ++unopened;
    }
  }
  auto end = [](Held &c) {
    close(c.fd);
    c.fd = -1;
    c.ended = true;
  };
  const auto started = Clock::now();
  double send_seconds = -1;  // until every head has gone out
  long peak = before;
  auto next_sample = Clock::now();
  std::vector<pollfd> polled;
  std::vector<size_t> index;
  for (;;) {
    polled.clear();
    index.clear();
    bool sending = false;
    for (size_t i = 0; i < held.size(); ++i) {
      if (held[i].ended) continue;
      bool more = held[i].sent < head.size();
      sending = sending || more;
      polled.push_back({held[i].fd, static_cast<short>(POLLIN | (more ? POLLOUT : 0)), 0});
      index.push_back(i);
    }
    // Held a while after the last byte, as a client that sends its last
    // line later would, and watched for the server's refusals meanwhile.
    if (!sending && send_seconds < 0) send_seconds = seconds_since(started);
    if (seconds_since(started) > kHeadsSecondsLimit + kHeadsHoldSeconds ||
        (send_seconds >= 0 && seconds_since(started) > send_seconds + kHeadsHoldSeconds) || polled.empty())
      break;
    poll(polled.data(), polled.size(), 100);
    for (size_t k = 0; k < polled.size(); ++k) {
      Held &c = held[index[k]];
      if (polled[k].revents & (POLLIN | POLLHUP | POLLERR)) {
        // A reply (a refusal) or the close: either way this one is over.
        char reply[4096];
        ssize_t got = recv(c.fd, reply, sizeof reply - 1, MSG_DONTWAIT);
        if (got > 0) {
          reply[got] = '\0';
          std::sscanf(reply, "HTTP/1.%*d %3d", &c.status);
        }
        if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) end(c);
        continue;
      }
      if (polled[k].revents & POLLOUT) {
        size_t piece = std::min<size_t>(kHeadPieceBytes, head.size() - c.sent);
        ssize_t n = send(c.fd, head.data() + c.sent, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
          c.sent += size_t(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
          end(c);
      }
    }
    if (Clock::now() >= next_sample) {
      peak = std::max(peak, rss_kib(server.pid()));
      next_sample += std::chrono::milliseconds(200);
    }
  }
  if (send_seconds < 0) send_seconds = seconds_since(started);
  const long while_held = rss_kib(server.pid());
  const int server_descriptors = kit::openDescriptorCount(server.pid());
  int whole = 0, refused = 0, closed = 0;
  Statuses refusals;
  for (Held &c : held) {
    if (!c.ended && c.sent == head.size()) ++whole;
    if (c.ended && c.status != 0) {
      ++refused;
      ++refusals[c.status];
    } else if (c.ended && c.opened) {
      ++closed;
    }
  }
  // The ones the server still holds are closed together, as the clients go.
  int still_open = 0;
  for (Held &c : held)
    if (!c.ended) {
      ++still_open;
      end(c);
    }
  peak = std::max(peak, server.peakRssKib());
  std::this_thread::sleep_for(std::chrono::seconds(settings.settle_seconds));
  const long settled = rss_kib(server.pid());
  std::printf(
      "heads:         %d connections from %d addresses, each a %zu KiB request head without its end, sent in %.1f s: "
      "%d sent whole and held, %d refused (%s), %d closed by the server, %d not opened, %d open at the end\n",
      settings.heads, (settings.heads + kConnectionsPerAddress - 1) / kConnectionsPerAddress, head.size() / 1024,
      send_seconds, whole, refused, statuses_text(refusals).c_str(), closed, unopened, still_open);
  std::printf(
      "               server RSS %.0f MiB before, peak %.0f MiB, %.0f MiB while held (the server holding %d "
      "descriptors), %.0f MiB %d s after they closed\n",
      mib(before), mib(peak), mib(while_held), server_descriptors, mib(settled), settings.settle_seconds);
  server.stop(SIGTERM);
}

// ---- 4. slots: every connection slot taken by idle connections ------------------

void attack_slots(const Settings &settings, const kit::ScratchDir &scratch) {
  kit::ServerProcess server(server_command(settings, scratch.file("slots.db")));
  kit::SlowClientOptions idle;
  idle.port = server.port();
  idle.connections = settings.slot_addresses * settings.slots_per_address;
  idle.perSourceAddress = settings.slots_per_address;
  idle.trickle = false;
  idle.reopen = true;
  idle.openTimeoutMs = kOpenTimeoutMs;
  idle.requireAll = false;  // a server that stops accepting turns the rest away: that is a figure too
  auto opening = Clock::now();
  kit::SlowClients clients(idle);
  const double open_seconds = seconds_since(opening);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const int open_at_start = clients.open();
  const int server_descriptors = kit::openDescriptorCount(server.pid());
  Statuses statuses;
  int answered = 0;
  for (int i = 0; i < settings.slot_requests; ++i) {
    auto started = Clock::now();
    kit::HttpResult result = kit::httpExchange(server.port(), kit::httpGet("/"), kSlotRequestGapMs);
    ++statuses[result.status()];
    if (result.status() != 0) ++answered;
    std::this_thread::sleep_until(started + std::chrono::milliseconds(kSlotRequestGapMs));
  }
  std::printf(
      "slots:         %d idle connections from %d addresses (%d each, opened in %.1f s, reopened when dropped; %d "
      "open, server holds %d descriptors): %d of %d requests of / from 127.0.0.1 answered within %d ms (%s); %ld "
      "dropped by the server\n",
      idle.connections, settings.slot_addresses, settings.slots_per_address, open_seconds, open_at_start,
      server_descriptors, answered, settings.slot_requests, kSlotRequestGapMs, statuses_text(statuses).c_str(),
      clients.closedByServer());
  server.stop(SIGTERM);
}

// ---- 5. takeover: a MAC address and an uptime anyone can claim -------------------

// The user the box page shows for the box with that public name.
std::string box_owner(int port, const std::string &box) {
  auto page = nlohmann::json::parse(fetch(port, "/api/v1/boxes/" + percent_encode(box)).result.body(), nullptr, false);
  if (page.is_discarded() || !page.contains("box")) return "(no box page)";
  return page["box"].value("user", "(none)");
}

void attack_takeover(const Settings &settings, const kit::ScratchDir &scratch) {
  kit::ServerProcess server(server_command(settings, scratch.file("takeover.db")));
  const int port = server.port();
  const int32_t group = 7;
  const uint64_t mac = 0x04A1B2C3D4E5ull;
  int first = send_report(port, box_report(mac, "alder", "pw-alder", group, 5000));
  auto user_page = nlohmann::json::parse(fetch(port, "/api/v1/users/alder").result.body(), nullptr, false);
  std::string box;
  if (!user_page.is_discarded() && user_page.contains("boxes") && !user_page["boxes"].empty())
    box = user_page["boxes"][0].value("id", "");
  int second = send_report(port, box_report(mac, "birch", "pw-birch", group, 6000));
  std::vector<std::string> owners =
      xml_texts(fetch(port, "/getXML.php?group=" + std::to_string(group) + "&limit=10").result.body(), "user");
  std::printf(
      "takeover:      user alder reports box %s (status %d); user birch, another password, reports the same MAC: "
      "status %d; the document shows it as %s's, the box page as %s's\n",
      mac_text(mac).c_str(), first, second, owners.empty() ? "nobody" : owners.front().c_str(),
      box.empty() ? "(no box)" : box_owner(port, box).c_str());

  const int64_t largest = 2147483647;
  int claimed = send_report(port, box_report(mac + 1, "cedar", "pw-cedar", group, largest));
  owners = xml_texts(fetch(port, "/getXML.php?group=" + std::to_string(group) + "&limit=10").result.body(), "user");
  bool leads = !owners.empty() && owners.front() == "cedar";
  std::printf(
      "               a first report with uptime %lld s (68 years): status %d; it %s the group's uptime ranking\n",
      static_cast<long long>(largest), claimed, leads ? "leads" : "does not lead");
  server.stop(SIGTERM);
}

// ---- 6. guessing: passwords tried as fast as the server answers ------------------

void attack_guessing(const Settings &settings, const kit::ScratchDir &scratch) {
  kit::ServerProcess server(server_command(settings, scratch.file("guessing.db")));
  const int port = server.port();
  const uint64_t mac = 0x06A1B2C3D4E5ull;
  int registered = send_report(port, box_report(mac, "rowan", "pw-rowan", 6, 5000));
  Load load = run_load(settings.client_threads, 1L << 40, settings.burst_seconds, [port, mac](long i) {
    return send_report(port, box_report(mac, "rowan", "guess-" + std::to_string(i), 6, 5600));
  });
  int right = send_report(port, box_report(mac, "rowan", "pw-rowan", 6, 6200));
  std::printf(
      "guessing:      %ld wrong passwords for an existing user (registered: status %d) from one address in %.1f s "
      "(%d connections at a time): %.0f guesses/s (%s); the right password afterwards: status %d\n",
      load.sent, registered, load.seconds, settings.client_threads, load.sent / load.seconds,
      statuses_text(load.statuses).c_str(), right);
  server.stop(SIGTERM);
}

// ---- 7. registrations: new users and boxes without end ---------------------------

void attack_registrations(const Settings &settings, const kit::ScratchDir &scratch) {
  kit::ServerProcess server(server_command(settings, scratch.file("registrations.db")));
  const int port = server.port();
  Load load = run_load(settings.client_threads, 1L << 40, settings.burst_seconds, [port](long i) {
    std::string user = "newcomer-" + std::to_string(i);
    return send_report(port, box_report(0x070000000000ull + uint64_t(i), user, "pw-" + user, 3, 5000));
  });
  std::printf("registrations: %ld new users, each with a new box, from one address in %.1f s: %.0f accepted/s (%s)\n",
              load.sent, load.seconds, load.count(200) / load.seconds, statuses_text(load.statuses).c_str());
  server.stop(SIGTERM);
}

// ---- 8. descriptors: more connections than the server has descriptors ---------

void attack_descriptors(const Settings &settings, const kit::ScratchDir &scratch) {
  kit::ChildOptions command = server_command(settings, scratch.file("descriptors.db"), {"-t", "16"});
  command.maxOpenFiles = kDescriptorLimit;
  kit::ServerProcess server(command);
  kit::SlowClientOptions flood;
  flood.port = server.port();
  flood.connections = settings.flood_connections;
  flood.perSourceAddress = kConnectionsPerAddress;
  flood.trickle = false;
  flood.reopen = true;
  flood.openTimeoutMs = kOpenTimeoutMs;
  flood.requireAll = false;
  kit::SlowClients clients(flood);
  const double cpu_before = kit::procCpuSeconds(server.pid());
  const auto started = Clock::now();
  int most_descriptors = 0;
  kit::HttpResult during;
  bool asked = false;
  while (seconds_since(started) < settings.flood_seconds) {
    most_descriptors = std::max(most_descriptors, kit::openDescriptorCount(server.pid()));
    if (!asked && seconds_since(started) > settings.flood_seconds / 2.0) {
      during = kit::httpExchange(server.port(), kit::httpGet("/"), 2000);
      asked = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const double seconds = seconds_since(started);
  const double cpu = kit::procCpuSeconds(server.pid()) - cpu_before;
  // The server's share of a machine shared with other work: the load beside it.
  const std::string load = kit::readFile("/proc/loadavg");
  std::string note = server.errors();
  note = note.substr(0, note.find('\n'));
  const std::string answer =
      during.status() != 0 ? "status " + std::to_string(during.status()) : std::string("no reply in 2 s");
  std::printf(
      "descriptors:   server with -t 16 and %ld descriptors (%s), %d connections from %d addresses for %.0f s (%d "
      "open at the end): server CPU %.0f %% (load average %s), at most %d descriptors open; a request of / "
      "meanwhile: %s\n",
      kDescriptorLimit, note.empty() ? "no note from it" : note.c_str(), flood.connections,
      (flood.connections + kConnectionsPerAddress - 1) / kConnectionsPerAddress, seconds, clients.open(),
      100 * cpu / seconds, load.substr(0, load.find(' ')).c_str(), most_descriptors, answer.c_str());
  server.stop(SIGTERM);
}

// ---- 9. migration: clear passwords of an older database after a crash ------------

// A database of the server before passwords were hashed: users with their
// password in clear, groups and boxes as they were before the web.
std::vector<std::string> write_old_database(const std::string &path) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + path);
  std::string sql =
      "BEGIN;"
      "CREATE TABLE users(name TEXT PRIMARY KEY NOT NULL, password TEXT NOT NULL, registered INTEGER NOT NULL);"
      "CREATE TABLE groups(id INTEGER PRIMARY KEY, description TEXT NOT NULL);"
      "CREATE TABLE boxes(mac TEXT PRIMARY KEY NOT NULL, user_name TEXT NOT NULL, group_id INTEGER NOT NULL, "
      "uptime INTEGER NOT NULL, record INTEGER NOT NULL, os TEXT NOT NULL, description TEXT NOT NULL, "
      "reboots INTEGER NOT NULL, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL);"
      "INSERT INTO groups VALUES(1, 'Group 1');";
  std::vector<std::string> passwords;
  for (int i = 0; i < kMigrationUsers; ++i) {
    std::string user = "keeper" + std::to_string(i);
    passwords.push_back("Clear-Secret-" + std::to_string(i) + "-qz7Kw");
    sql += "INSERT INTO users VALUES('" + user + "', '" + passwords.back() + "', 1700000000);";
    sql += "INSERT INTO boxes VALUES('" + mac_text(0x090000000000ull + uint64_t(i)) + "', '" + user +
           "', 1, 5000, 5000, 'Linux-2.6.9', 'box', 0, 1700000000, 1700000000);";
  }
  sql += "COMMIT;";
  char *error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  std::string why = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("cannot write the old database: " + why);
  return passwords;
}

// How many of the passwords appear in clear in the database's files.
int clear_passwords_in(const std::string &database, const std::vector<std::string> &passwords) {
  std::string bytes;
  for (const char *suffix : {"", "-wal", "-journal", "-shm"}) bytes += kit::readFile(database + suffix);
  int found = 0;
  for (const std::string &password : passwords) found += bytes.find(password) != std::string::npos;
  return found;
}

std::string counts_text(const std::vector<int> &counts) {
  std::string text;
  for (int count : counts) text += (text.empty() ? "" : " ") + std::to_string(count);
  return text;
}

void attack_migration(const Settings &settings, const kit::ScratchDir &scratch) {
  if (!kit::installed("strace")) {
    std::printf("migration:     skipped: strace is not installed (it kills the server at a chosen sync)\n");
    return;
  }
  const std::string old_database = scratch.file("old.db");
  std::vector<std::string> passwords = write_old_database(old_database);
  std::vector<int> after_kill, while_running, after_restart;
  bool started = false;
  for (int sync = 1; sync <= kMigrationKillPoints && !started; ++sync) {
    // Each try on a fresh copy of the old database, killed before its
    // sync'th fdatasync: the syncs mark the steps of the migration.
    const std::string database = scratch.file("migration-" + std::to_string(sync) + ".db");
    std::filesystem::copy_file(old_database, database);
    kit::ChildOptions traced = server_command(settings, database);
    traced.argv.insert(traced.argv.begin(), {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fdatasync", "-e",
                                             "inject=fdatasync:signal=SIGKILL:when=" + std::to_string(sync)});
    kit::ChildProcess strace(traced);
    // The server dies at that sync, or starts (every sync of the start
    // passed): then it is killed here, and this was the last try.
    for (auto begun = Clock::now(); strace.running() && seconds_since(begun) < 30;) {
      if (strace.waitForStdout("listening on", 50)) {
        started = true;
        for (pid_t server : kit::childrenOf(strace.pid())) kill(server, SIGKILL);
      }
    }
    if (strace.waitExit(10000) < 0) strace.kill();
    if (started) break;
    after_kill.push_back(clear_passwords_in(database, passwords));
    // The operator starts it again; it recovers, and stops. One that does
    // not start leaves the files as they were.
    try {
      kit::ServerProcess again(server_command(settings, database));
      while_running.push_back(clear_passwords_in(database, passwords));
      again.stop(SIGTERM);
    } catch (const std::exception &error) {
      while_running.push_back(clear_passwords_in(database, passwords));
      std::printf("               after the kill before sync %d the server did not start again: %s\n", sync,
                  error.what());
    }
    after_restart.push_back(clear_passwords_in(database, passwords));
  }
  if (after_kill.empty()) {
    std::printf("migration:     not measured: the server started without a single fdatasync\n");
    return;
  }
  std::printf(
      "migration:     %zu kill points (SIGKILL before each fdatasync of the first start over a database with %d "
      "clear passwords); clear passwords found in its files right after each kill: %s; while it runs again: %s; "
      "after it stopped: %s; at most %d of %d right after a kill, %d while it runs again, %d after it stopped\n",
      after_kill.size(), kMigrationUsers, counts_text(after_kill).c_str(), counts_text(while_running).c_str(),
      counts_text(after_restart).c_str(), *std::max_element(after_kill.begin(), after_kill.end()), kMigrationUsers,
      *std::max_element(while_running.begin(), while_running.end()),
      *std::max_element(after_restart.begin(), after_restart.end()));
}

// ---- 10. smaller: control characters, request framing, dot names ------------------

// Which of U+007F, U+0085 and U+009B the text holds, as UTF-8 or as a
// character reference or JSON escape of it.
std::string control_code_points(const std::string &text) {
  struct CodePoint {
    const char *name, *utf8, *decimal, *hex, *json;
  };
  const CodePoint kPoints[] = {{"U+007F", "\x7F", "&#127;", "&#x7f;", "\\u007f"},
                               {"U+0085", "\xC2\x85", "&#133;", "&#x85;", "\\u0085"},
                               {"U+009B", "\xC2\x9B", "&#155;", "&#x9b;", "\\u009b"}};
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string found;
  for (const CodePoint &point : kPoints)
    if (text.find(point.utf8) != std::string::npos || lower.find(point.decimal) != std::string::npos ||
        lower.find(point.hex) != std::string::npos || lower.find(point.json) != std::string::npos)
      found += (found.empty() ? "" : " ") + std::string(point.name);
  return found.empty() ? "none" : found;
}

// The values of href="..." in a page that lead to a user page.
std::vector<std::string> user_links(const std::string &page) {
  std::vector<std::string> links;
  for (size_t at = page.find("href=\""); at != std::string::npos; at = page.find("href=\"", at + 1)) {
    size_t end = page.find('"', at + 6);
    if (end == std::string::npos) break;
    std::string href = page.substr(at + 6, end - at - 6);
    if (href.find("/users/") != std::string::npos) links.push_back(href);
  }
  return links;
}

// The statuses of the responses to bytes sent on one connection.
std::string responses_text(const kit::HttpResult &result) {
  std::string text;
  for (const kit::HttpResponse &response : result.responses)
    text += (text.empty() ? "" : ", ") + std::to_string(response.status);
  return text.empty() ? "none" : text;
}

void attack_smaller(const Settings &settings, const kit::ScratchDir &scratch) {
  kit::ServerProcess server(server_command(settings, scratch.file("smaller.db")));
  const int port = server.port();

  // (a) Control characters of C0's DEL and C1 in a user name and a description.
  const std::string controls = "\x7F\xC2\x85\xC2\x9B";
  const std::string user = "ctl" + controls + "name";
  int status = send_report(port, box_report(0x0A0000000001ull, user, "pw-ctl", 11, 5000, "desk" + controls + "note"));
  const std::string encoded = percent_encode(user);
  const std::pair<const char *, std::string> kShown[] = {{"front page", "/"},
                                                         {"group page", "/groups/11"},
                                                         {"user page", "/users/" + encoded},
                                                         {"JSON user", "/api/v1/users/" + encoded},
                                                         {"JSON group", "/api/v1/groups/11"},
                                                         {"XML", "/getXML.php?group=11&limit=10"}};
  std::string shown;
  for (const auto &[name, target] : kShown) {
    Fetched page = fetch(port, target);
    shown += std::string(shown.empty() ? "" : "; ") + name + " (" + std::to_string(page.result.status()) +
             "): " + control_code_points(page.result.body());
  }
  std::printf("smaller (a):   user name and description with U+007F U+0085 U+009B (report status %d); unreplaced: %s\n",
              status, shown.c_str());

  // (b) Framing a proxy in front could read otherwise: two lengths, and a
  // length beside the chunked coding with a second request after the body.
  const std::string hidden = "GET /style.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  kit::HttpResult two_lengths = kit::httpExchange(
      port,
      "GET /getXML.php?group=11 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nContent-Length: " +
          std::to_string(hidden.size()) + "\r\n\r\n" + hidden,
      2000, kit::ReadUntil::Close);
  kit::HttpResult both = kit::httpExchange(
      port,
      "GET /getXML.php?group=11 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(5 + hidden.size()) +
          "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden,
      2000, kit::ReadUntil::Close);
  std::printf(
      "smaller (b):   two different Content-Length values: responses %s (a second response: %s); Content-Length "
      "with Transfer-Encoding: chunked and a request after the chunked body: responses %s (a second response: %s)\n",
      responses_text(two_lengths).c_str(), two_lengths.responses.size() > 1 ? "yes" : "no",
      responses_text(both).c_str(), both.responses.size() > 1 ? "yes" : "no");

  // (c) Users whose names are path segments of their own.
  int dots = send_report(port, box_report(0x0A0000000002ull, "..", "pw-dots", 12, 9000));
  int dot = send_report(port, box_report(0x0A0000000003ull, ".", "pw-dot", 12, 5000));
  std::string links;
  for (const auto &[name, target] :
       {std::pair<const char *, std::string>{"front page", "/"}, {"group page", "/groups/12"}}) {
    std::set<std::string> hrefs;
    for (const std::string &href : user_links(fetch(port, target).result.body())) {
      std::string segment = percent_decode(href.substr(href.find("/users/") + 7));
      if (segment == "." || segment == "..") hrefs.insert(href);
    }
    std::string list;
    for (const std::string &href : hrefs) list += (list.empty() ? "" : " ") + href;
    links += std::string(links.empty() ? "" : "; ") + name + ": " + (list.empty() ? "none" : list);
  }
  std::printf("smaller (c):   users '..' and '.' (report statuses %d, %d); links to them that end in a dot step: %s\n",
              dots, dot, links.c_str());
  server.stop(SIGTERM);
}

// ---- The program ------------------------------------------------------------

// Every connection is a descriptor on both sides: this process takes as many
// as it needs, or what the system lets it (the servers it starts inherit it).
long raise_descriptor_limit(rlim_t wanted) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_max < wanted) {
    rlimit raised{wanted, wanted};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return static_cast<long>(wanted);
  }
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  getrlimit(RLIMIT_NOFILE, &limit);
  return static_cast<long>(limit.rlim_cur);
}

void print_usage() {
  std::fprintf(stderr,
               "usage: abuse_bench [--only NAME] [--server BINARY] [--work-dir DIR] [--groups N] [--cache-groups N]\n"
               "                   [--cache-requests N] [--heads N] [--head-kib N] [--settle-seconds S]\n"
               "                   [--slot-addresses N] [--slots-per-address N] [--slot-requests N]\n"
               "                   [--burst-seconds S] [--flood-connections N] [--flood-seconds S] [--threads N]\n"
               "attacks, in order: groups cache heads slots takeover guessing registrations descriptors migration\n"
               "                   smaller\n"
               "defaults: 80000 groups; 2000 documents with 5000 groups; 4000 heads of 400 KiB, RSS 30 s later;\n"
               "          160 addresses x 64 idle connections, 30 requests; 5 s of guesses and of registrations;\n"
               "          1000 connections for 10 s; 8 client threads\n");
}

bool parse_settings(int argc, char **argv, Settings &settings) {
  enum {
    kOnly = 1000,
    kServer,
    kWorkDir,
    kGroups,
    kCacheGroups,
    kCacheRequests,
    kHeads,
    kHeadKib,
    kSettle,
    kSlotAddresses,
    kSlotsPerAddress,
    kSlotRequests,
    kBurst,
    kFloodConnections,
    kFloodSeconds,
    kThreads
  };
  const option kOptions[] = {{"only", required_argument, nullptr, kOnly},
                             {"server", required_argument, nullptr, kServer},
                             {"work-dir", required_argument, nullptr, kWorkDir},
                             {"groups", required_argument, nullptr, kGroups},
                             {"cache-groups", required_argument, nullptr, kCacheGroups},
                             {"cache-requests", required_argument, nullptr, kCacheRequests},
                             {"heads", required_argument, nullptr, kHeads},
                             {"head-kib", required_argument, nullptr, kHeadKib},
                             {"settle-seconds", required_argument, nullptr, kSettle},
                             {"slot-addresses", required_argument, nullptr, kSlotAddresses},
                             {"slots-per-address", required_argument, nullptr, kSlotsPerAddress},
                             {"slot-requests", required_argument, nullptr, kSlotRequests},
                             {"burst-seconds", required_argument, nullptr, kBurst},
                             {"flood-connections", required_argument, nullptr, kFloodConnections},
                             {"flood-seconds", required_argument, nullptr, kFloodSeconds},
                             {"threads", required_argument, nullptr, kThreads},
                             {"help", no_argument, nullptr, 'h'},
                             {nullptr, 0, nullptr, 0}};
  std::map<int, int *> numbers = {{kGroups, &settings.groups},
                                  {kCacheGroups, &settings.cache_groups},
                                  {kCacheRequests, &settings.cache_requests},
                                  {kHeads, &settings.heads},
                                  {kHeadKib, &settings.head_kib},
                                  {kSettle, &settings.settle_seconds},
                                  {kSlotAddresses, &settings.slot_addresses},
                                  {kSlotsPerAddress, &settings.slots_per_address},
                                  {kSlotRequests, &settings.slot_requests},
                                  {kBurst, &settings.burst_seconds},
                                  {kFloodConnections, &settings.flood_connections},
                                  {kFloodSeconds, &settings.flood_seconds},
                                  {kThreads, &settings.client_threads}};
  for (int code; (code = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1;) {
    if (code == 'h') {
      print_usage();
      std::exit(0);
    } else if (code == kOnly) {
      settings.only = optarg;
    } else if (code == kServer) {
      settings.server_binary = optarg;
    } else if (code == kWorkDir) {
      settings.work_dir = optarg;
    } else if (numbers.count(code)) {
      char *end = nullptr;
      long value = std::strtol(optarg, &end, 10);
      // Zero is a size only for the settling time; the address space of
      // 127.0.0.0/8 bounds the addresses.
      if (*end != '\0' || value < (code == kSettle ? 0 : 1) || value > 1000000 ||
          (code == kSlotAddresses && value > 60000))
        return false;
      *numbers[code] = static_cast<int>(value);
    } else {
      return false;
    }
  }
  if (optind != argc) return false;
  return settings.only.empty() ||
         std::find(std::begin(kAttacks), std::end(kAttacks), settings.only) != std::end(kAttacks);
}

}  // namespace

int main(int argc, char **argv) {
  Settings settings;
  if (!parse_settings(argc, argv, settings)) {
    print_usage();
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const auto started = Clock::now();
  // The client ends of the largest attack's connections, and room besides;
  // the server takes 10,000 and its spares by default.
  const rlim_t wanted = static_cast<rlim_t>(
      std::max(std::max(settings.heads, settings.slot_addresses * settings.slots_per_address), 10000) + 1024);
  const long descriptors = raise_descriptor_limit(wanted);
  if (descriptors < static_cast<long>(wanted))
    std::printf("only %ld descriptors of the %ld wanted: the largest attacks may not open all their connections\n",
                descriptors, static_cast<long>(wanted));
  try {
    kit::ScratchDir scratch(settings.work_dir);
    std::printf("quintara-server under attack from loopback: %s, %u CPU(s), %ld descriptors, databases in %s\n",
                settings.server_binary.c_str(), std::thread::hardware_concurrency(), descriptors,
                scratch.path().c_str());
    std::fflush(stdout);
    const std::map<std::string, std::function<void(const Settings &, const kit::ScratchDir &)>> attacks = {
        {"groups", attack_groups},
        {"cache", attack_cache},
        {"heads", attack_heads},
        {"slots", attack_slots},
        {"takeover", attack_takeover},
        {"guessing", attack_guessing},
        {"registrations", attack_registrations},
        {"descriptors", attack_descriptors},
        {"migration", attack_migration},
        {"smaller", attack_smaller}};
    for (const char *name : kAttacks) {
      if (!settings.only.empty() && settings.only != name) continue;
      auto begun = Clock::now();
      try {
        attacks.at(name)(settings, scratch);
      } catch (const std::exception &error) {
        std::printf("%-14s not measured: %s\n", (std::string(name) + ":").c_str(), error.what());
      }
      std::printf("               (%s took %.0f s)\n", name, seconds_since(begun));
      std::fflush(stdout);
    }
  } catch (const std::exception &error) {
    std::fprintf(stderr, "abuse_bench: %s\n", error.what());
    return 1;
  }
  std::printf("all attacks took %.0f s\n", seconds_since(started));
  return 0;
}
