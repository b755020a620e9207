// quintara-server: the reference statistics server. Takes the boxes' reports
// and serves the viewer's ranking documents from one SQLite database file.
#include "group_names.h"
#include "http_server.h"
#include "stats_service.h"
#include "stats_store.h"

#include <getopt.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The default is loopback, so other hosts cannot reach the server unless -l names another address.
constexpr const char *kDefaultHost = "127.0.0.1";
constexpr int kDefaultPort = 8080;
constexpr int kDefaultThreads = 8;

void print_usage(FILE *out) {
  std::fprintf(out,
               "usage: quintara-server [-l ADDRESS[:PORT]] [-g GROUPS_FILE] [-t THREADS] [-q] DATABASE\n"
               "  DATABASE     SQLite database file, created when missing\n"
               "  -l ADDRESS   where to listen (default %s:%d); port 0 takes a free port,\n"
               "               IPv6 addresses in brackets: [::1]:8080\n"
               "  -g FILE      group descriptions, lines of \"ID DESCRIPTION\"; other groups\n"
               "               are called \"Group N\"\n"
               "  -t THREADS   request threads (default %d)\n"
               "  -q           do not log refused requests\n"
               "The first line on standard output is \"listening on http://ADDRESS:PORT\".\n",
               kDefaultHost, kDefaultPort, kDefaultThreads);
}

// strtol's end pointer must reach the end of the text, so "80x" is refused. 0 is accepted and
// means a free port, and on failure port keeps its earlier value.
bool parse_port(const std::string &text, int &port) {
  char *end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

// "ADDRESS", "ADDRESS:PORT", "[IPV6]:PORT" or just "PORT" (on loopback).
bool parse_listen(const std::string &text, std::string &host, int &port) {
  // "[::1]" keeps the default port, "[::1]:9000" sets 9000, and anything else after the bracket
  // fails.
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    if (close + 1 == text.size()) return true;
    return text[close + 1] == ':' && parse_port(text.substr(close + 2), port);
  }
  // Digits alone, as in "9000", change only the port and leave host at its default. Empty text
  // reaches parse_port and fails there.
  if (text.find_first_not_of("0123456789") == std::string::npos) return parse_port(text, port);
  size_t colon = text.rfind(':');
  host = text.substr(0, colon);
  return colon == std::string::npos || parse_port(text.substr(colon + 1), port);
}

// A host containing a colon is an IPv6 address, so it is bracketed in the printed URL.
std::string url_host(const std::string &host) { return host.find(':') == std::string::npos ? host : "[" + host + "]"; }

}  // namespace

int main(int argc, char **argv) {
  std::string host = kDefaultHost;
  int port = kDefaultPort;
  std::string groups_file;
  int threads = kDefaultThreads;
  bool log_refusals = true;

  int option;
  while ((option = getopt(argc, argv, "l:g:t:qh")) != -1) {
    switch (option) {
      case 'l':
        if (!parse_listen(optarg, host, port)) {
          std::fprintf(stderr, "quintara-server: bad listen address '%s'\n", optarg);
          return 2;
        }
        break;
      case 'g':
        groups_file = optarg;
        break;
      case 't':
        // atoi gives 0 for non-numeric text, which is raised to 1 like any count below it.
        threads = std::atoi(optarg);
        if (threads < 1) threads = 1;
        break;
      case 'q':
        log_refusals = false;
        break;
      case 'h':
        print_usage(stdout);
        return 0;
      default:
        print_usage(stderr);
        return 2;
    }
  }
  // Exactly one operand, the database path, must follow the options.
  if (optind + 1 != argc) {
    print_usage(stderr);
    return 2;
  }
  const std::string database = argv[optind];

  // Signals are taken by one thread with sigwait; every other thread,
  // including the request threads started later, keeps them blocked.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // The mask is set here, before any thread exists, because new threads inherit it.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    quintara::StatsStore store(database);
    if (!groups_file.empty()) {
      std::ifstream in(groups_file);
      std::string error;
      // A file that cannot be opened and a parse error both exit with 2, reporting "cannot read"
      // or the parser's message.
      auto groups = in ? quintara::read_group_names(in, error) : std::nullopt;
      if (!groups) {
        std::fprintf(stderr, "quintara-server: %s: %s\n", groups_file.c_str(), in ? error.c_str() : "cannot read");
        return 2;
      }
      for (const quintara::GroupInfo &group : *groups) store.describe_group(group.id, group.description);
    }

    quintara::StatsService service(store, quintara::wall_clock_seconds);
    quintara::StatsHttpServer server(service, threads, log_refusals);
    // bind returns the port actually bound, which differs from port when port is 0, or a negative
    // value on failure.
    int bound = server.bind(host, port);
    if (bound < 0) {
      std::fprintf(stderr, "quintara-server: cannot listen on %s:%d\n", host.c_str(), port);
      return 1;
    }
    // The flush lets a reader on a pipe see this line at once, before serving starts.
    std::printf("listening on http://%s:%d\n", url_host(host).c_str(), bound);
    std::fflush(stdout);

    std::atomic<bool> ended{false};
    std::thread stopper([&] {
      int signal_number = 0;
      sigwait(&stop_signals, &signal_number);
      // stop() only acts on a running server; a signal may come before it runs.
      while (!ended && !server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      server.stop();
    });
    // This blocks in the server until stop() is called or serving ends.
    bool served = server.listen_after_bind();
    // ended is set before the signal below so that the stopper's wait loop ends even though the
    // server no longer runs.
    ended = true;
    // Wake the stopper if the server ended on its own.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    // The exit status is 0 after a clean stop and 1 if serving failed; bad usage or a bad group
    // file gave 2 earlier.
    return served ? 0 : 1;
  } catch (const std::exception &error) {
    std::fprintf(stderr, "quintara-server: %s\n", error.what());
    return 1;
  }
}
