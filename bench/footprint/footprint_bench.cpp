// Footprint of the report daemon beside the alternatives, in one run: for a
// program that only sleeps, the daemon and a shell loop with curl,
// the memory each costs the box (RSS, PSS, private clean and dirty pages,
// page tables) when idle and at the peak of a report, and how often each
// wakes when idle; the size of the box's binary; then heap growth over many
// reports with the benchmark build whose cycle does not sleep.
//
// It runs as the first process of private PID and network namespaces (it
// re-executes itself under unshare): the daemon refuses to start beside
// another instance, and its MAC lookup gets a veth eth0 of its own.
#include <getopt.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "proc_stats.h"
#include "support/child_process.h"
#include "support/file_size_watch.h"
#include "support/file_text.h"
#include "support/http_response.h"
#include "support/loopback_http_server.h"
#include "support/proc_info.h"
#include "support/wait_until.h"

namespace footprint {
namespace {

constexpr double kGoalRatio = 1.10;     // of the sleeper: private + page tables, private dirty
constexpr double kWakeupGoal = 2;       // per report interval, idle
constexpr int kIntervalSeconds = 600;   // the daemon's default, and the others' here
constexpr long kBoxBinaryGoal = 24576;  // bytes, installed stripped
constexpr int kReplyHoldMs = 300;       // the server's pause before it answers a report
constexpr int kSettleMs = 1000;         // after a report, before the idle period
constexpr int kWarmUpReports = 10;      // before the heap is first measured

struct Options {
  std::string daemon = DAEMON_BINARY;
  std::string fast_daemon = FAST_DAEMON_BINARY;
  std::string sleeper = SLEEPER_BINARY;
  std::string loop_script = LOOP_SCRIPT;
  std::string target_binary;  // the daemon as the box gets it, for its size only
  // The host the reports go to, resolved through /etc/hosts as a box
  // resolves its server's name; a numeric address spares the resolver.
  std::string server_host = "localhost";
  std::string work;  // the run's folder, made before the namespaces
  int idle_seconds = 60;
  int reports = 1000;
  bool in_namespace = false;
};

struct Contender {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> binaries;  // whose sizes make its binary size
  bool reports = false;               // sends a report to the server at start
  std::unique_ptr<kit::ChildProcess> process;
  pid_t pid = 0;
  bool started() const { return process != nullptr; }
  Memory peak, idle;
  CpuUse idle_start, idle_end;
  std::string note;
};

void usage() {
  std::printf(
      "usage: footprint_bench [--idle-seconds N] [--reports N] [--target-binary PATH]\n"
      "                       [--daemon PATH] [--fast-daemon PATH] [--sleeper PATH] [--loop-script PATH]\n"
      "                       [--server-host NAME]\n");
}

Options parse_options(int argc, char **argv) {
  Options options;
  static const option longs[] = {{"idle-seconds", required_argument, nullptr, 'i'},
                                 {"reports", required_argument, nullptr, 'r'},
                                 {"target-binary", required_argument, nullptr, 't'},
                                 {"daemon", required_argument, nullptr, 'd'},
                                 {"fast-daemon", required_argument, nullptr, 'f'},
                                 {"sleeper", required_argument, nullptr, 's'},
                                 {"loop-script", required_argument, nullptr, 'l'},
                                 {"server-host", required_argument, nullptr, 'H'},
                                 {"work-dir", required_argument, nullptr, 'W'},
                                 {"in-namespace", no_argument, nullptr, 'N'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "", longs, nullptr)) != -1;) {
    switch (c) {
      case 'i':
        options.idle_seconds = std::max(1, atoi(optarg));
        break;
      case 'r':
        options.reports = std::max(1, atoi(optarg));
        break;
      case 't':
        options.target_binary = optarg;
        break;
      case 'd':
        options.daemon = optarg;
        break;
      case 'f':
        options.fast_daemon = optarg;
        break;
      case 's':
        options.sleeper = optarg;
        break;
      case 'l':
        options.loop_script = optarg;
        break;
      case 'H':
        options.server_host = optarg;
        break;
      case 'W':
        options.work = optarg;
        break;
      case 'N':
        options.in_namespace = true;
        break;
      default:
        usage();
        exit(c == 'h' ? 0 : 2);
    }
  }
  return options;
}

// Runs this program again as the first process of fresh PID and network
// namespaces, with loopback and a veth eth0 up, handing over the run's
// folder made outside them.
[[noreturn]] void reexec_in_namespaces(int argc, char **argv, const Options &options) {
  std::string self(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  self.resize(n > 0 ? n : 0);
  kit::Namespaces box;
  box.pid = true;
  box.network = true;
  box.eth0Mac = "02:00:5e:00:53:01";
  std::vector<std::string> arguments(argv, argv + argc);
  arguments.push_back("--work-dir=" + options.work);
  arguments.push_back("--in-namespace");
  std::vector<std::string> command = kit::namespaceCommand(box, self, arguments);
  std::vector<char *> args;
  for (std::string &arg : command) args.push_back(arg.data());
  args.push_back(nullptr);
  execvp(args[0], args.data());
  std::perror("footprint_bench: unshare (needs root or user namespaces)");
  exit(1);
}

// Starts argv[0] (looked up in PATH) with standard input from /dev/null and
// standard output and error appended to output_path.
std::unique_ptr<kit::ChildProcess> launch(const std::vector<std::string> &argv, const std::string &output_path) {
  kit::ChildOptions options;
  options.argv = argv;
  options.stdoutFile = output_path;
  options.stderrToStdout = true;
  return std::make_unique<kit::ChildProcess>(options);
}

// Waits for every ended child, also the orphans this process inherits as the
// namespace's first process.
void reap_children() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// Kills the process and its descendants.
void end_tree(kit::ChildProcess &process) {
  for (pid_t pid : kit::processTree(process.pid())) kill(pid, SIGKILL);
  process.kill();
  reap_children();
}

std::string which(const std::string &program) {
  std::string path = kit::programPath(program);
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// While the dynamic loader still maps its cache, the figures are the
// loader's, alike for every program: the peak is taken after it.
bool still_loading(pid_t pid) {
  std::string maps = kit::readFile("/proc/" + std::to_string(pid) + "/maps");
  return maps.find("/ld.so.cache") != std::string::npos;
}

// Starts a contender and samples its memory every millisecond, once its
// program is loaded, until its first report has been answered (the server
// holds each answer for kReplyHoldMs, so the samples fall inside the report
// too) and the settling time has passed. What it does at start counts as
// its report for those that send none.
void start_and_follow(Contender &who, kit::LoopbackHttpServer &server, const std::string &log_path) {
  size_t reports_before = server.requestCount();
  who.process = launch(who.argv, log_path);
  who.pid = who.process->pid();
  auto sample = [&] {
    if (!still_loading(who.pid)) who.peak = larger_of(who.peak, tree_memory(who.pid));
  };
  auto reported = [&] {
    sample();
    return server.requestCount() > reports_before;
  };
  if (who.reports && !kit::waitUntil(reported, 10000, 1)) {
    who.note = "no report within 10 s";
  } else {
    // Sampling goes on through the held answer and the settling time.
    auto never = [&] {
      sample();
      return false;
    };
    kit::waitUntil(never, (who.reports ? kReplyHoldMs : 0) + kSettleMs, 1);
  }
  // The high-water mark of the main process catches a resident peak that
  // sampling missed.
  who.peak.rss_kib = std::max(who.peak.rss_kib, kit::procStatusValue(who.pid, "VmHWM"));
  if (kit::procStatusValue(who.pid, "VmRSS") == 0) who.note = "ended early, see " + log_path;
}

struct HeapRun {
  bool done = false;
  std::string note;
  Heap before, after;
  long rss_before = 0, rss_after = 0;
  double seconds = 0;
};

HeapRun measure_heap(const Options &options) {
  HeapRun run;
  // A server of its own that answers at once, so the reports follow one another quickly.
  kit::LoopbackHttpServer server(kit::chunkedHttpResponse("HTTP/1.1 200 OK", {}));
  std::string url = "http://" + options.server_host + ":" + std::to_string(server.port());
  size_t base = server.requestCount();
  std::unique_ptr<kit::ChildProcess> fast = launch(
      {options.fast_daemon, "-u", "bench", "-p", "bench", "-g", "1", "-s", url, "-d", "0"}, options.work + "/fast.log");
  pid_t pid = fast->pid();
  if (!server.waitForRequests(base + kWarmUpReports, 30000)) {
    run.note = "the benchmark build sent fewer than " + std::to_string(kWarmUpReports) + " reports in 30 s";
    end_tree(*fast);
    return run;
  }
  run.before = heap_of(pid);
  run.rss_before = kit::procStatusValue(pid, "VmRSS");
  auto start = std::chrono::steady_clock::now();
  size_t first = server.requestCount();
  if (!server.waitForRequests(first + options.reports, 600000)) {
    run.note = "only " + std::to_string(server.requestCount() - first) + " reports in 600 s";
  } else {
    run.done = true;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.after = heap_of(pid);
  run.rss_after = kit::procStatusValue(pid, "VmRSS");
  end_tree(*fast);
  return run;
}

double ratio(double value, double base) { return base > 0 ? value / base : 0; }

double wakeups_per_minute(const Contender &who, int idle_seconds) {
  return (who.idle_end.context_switches - who.idle_start.context_switches) * 60.0 / idle_seconds;
}

void print_memory_table(const char *title, const std::vector<Contender> &all, Memory Contender::*which_memory) {
  std::printf("\n%s (KiB)\n", title);
  std::printf("%-30s %7s %7s %9s %9s %7s %10s\n", "", "RSS", "PSS", "priv clean", "priv dirty", "tables",
              "priv+tables");
  for (const Contender &who : all) {
    if (!who.started()) continue;
    const Memory &m = who.*which_memory;
    std::printf("%-30s %7ld %7ld %9ld %9ld %7ld %10ld\n", who.name.c_str(), m.rss_kib, m.pss_kib, m.private_clean_kib,
                m.private_dirty_kib, m.page_tables_kib, m.private_and_tables_kib());
  }
}

void print_tables(const std::vector<Contender> &all, const Options &options) {
  print_memory_table("idle, after the first report", all, &Contender::idle);
  print_memory_table("peak, from the end of loading to the end of the first report", all, &Contender::peak);
  std::printf("\nidle over %d s\n%-30s %12s %12s %12s\n", options.idle_seconds, "", "wake-ups/min", "CPU ms/min",
              "binary bytes");
  for (const Contender &who : all) {
    if (!who.started()) {
      std::printf("%-30s %s\n", who.name.c_str(), who.note.c_str());
      continue;
    }
    long size = 0;
    for (const std::string &binary : who.binaries) size += kit::fileSize(binary);
    double cpu_ms = (who.idle_end.cpu_ns - who.idle_start.cpu_ns) / 1e6 * 60.0 / options.idle_seconds;
    std::printf("%-30s %12.1f %12.2f %12ld  %s\n", who.name.c_str(), wakeups_per_minute(who, options.idle_seconds),
                cpu_ms, size, who.note.c_str());
  }
  if (!options.target_binary.empty())
    std::printf("%-30s %12s %12s %12ld\n", "daemon, box build (stripped)", "", "",
                kit::fileSize(options.target_binary));
}

void print_goal(const char *what, double value, double goal, const char *unit = "") {
  std::printf("  %-44s %8.2f%s  (goal <= %.2f%s)  %s\n", what, value, unit, goal, unit,
              value <= goal ? "met" : "MISSED");
}

void print_goals(const std::vector<Contender> &all, const Options &options) {
  const Contender &sleeper = all[0], &daemon = all[1];
  std::printf("\ngoals (daemon against the sleeper):\n");
  if (!sleeper.started() || !daemon.started()) {
    std::printf("  not measured: %s\n", (sleeper.started() ? daemon : sleeper).note.c_str());
    return;
  }
  print_goal("idle private + page tables / sleeper's",
             ratio(daemon.idle.private_and_tables_kib(), sleeper.idle.private_and_tables_kib()), kGoalRatio);
  print_goal("idle private dirty / sleeper's", ratio(daemon.idle.private_dirty_kib, sleeper.idle.private_dirty_kib),
             kGoalRatio);
  print_goal("peak private + page tables / sleeper's",
             ratio(daemon.peak.private_and_tables_kib(), sleeper.peak.private_and_tables_kib()), kGoalRatio);
  print_goal("peak private dirty / sleeper's", ratio(daemon.peak.private_dirty_kib, sleeper.peak.private_dirty_kib),
             kGoalRatio);
  print_goal("idle wake-ups per report interval",
             wakeups_per_minute(daemon, options.idle_seconds) * kIntervalSeconds / 60, kWakeupGoal);
  if (!options.target_binary.empty())
    print_goal("box binary, installed stripped, KiB", kit::fileSize(options.target_binary) / 1024.0,
               kBoxBinaryGoal / 1024.0);
}

void print_heap(const HeapRun &run, int reports) {
  if (!run.note.empty()) std::printf("  heap over %d reports: %s\n", reports, run.note.c_str());
  if (run.before.size_kib == 0 && run.rss_before == 0) return;
  long growth = run.after.size_kib - run.before.size_kib;
  std::printf(
      "  heap over %d reports: %ld -> %ld KiB (resident %ld -> %ld KiB), RSS %ld -> %ld KiB,"
      " %.1f s  (goal: no growth)  %s\n",
      reports, run.before.size_kib, run.after.size_kib, run.before.rss_kib, run.after.rss_kib, run.rss_before,
      run.rss_after, run.seconds,
      run.done && growth <= 0 && run.after.rss_kib <= run.before.rss_kib ? "met" : "MISSED");
}

int run(const Options &options) {
  // A binary just written counts as dirty page cache, and so as private
  // dirty memory of whoever maps it, until it is written back.
  sync();
  const std::string &work = options.work;
  // Each report is answered with "200 OK" and an empty chunked body.
  kit::LoopbackHttpServer server(kit::HttpReply(kit::chunkedHttpResponse("HTTP/1.1 200 OK", {}), kReplyHoldMs));
  std::string url = "http://" + options.server_host + ":" + std::to_string(server.port());
  std::string interval_minutes = std::to_string(kIntervalSeconds / 60);

  std::vector<Contender> all(3);
  all[0].name = "sleeper (baseline)";
  all[0].argv = {options.sleeper};
  all[0].binaries = {options.sleeper};
  all[1].name = "daemon";
  all[1].argv = {options.daemon, "-u", "bench", "-p", "bench", "-g", "1", "-i", interval_minutes, "-s", url};
  all[1].binaries = {options.daemon};
  all[1].reports = true;
  all[2].name = "sh loop + curl per report";
  std::string shell = which("sh"), curl = which("curl");
  all[2].argv = {"sh", options.loop_script, url + "/data/report_in.pl?", std::to_string(kIntervalSeconds),
                 MORVO_VERSION};
  all[2].binaries = {shell, curl};
  all[2].reports = true;
  if (curl.empty()) all[2].note = "skipped: curl is missing";

  std::printf("footprint of the report daemon %s\nserver %s, idle period %d s, heap run %d reports\n",
              options.daemon.c_str(), url.c_str(), options.idle_seconds, options.reports);
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].argv.empty() || !all[i].note.empty()) continue;
    start_and_follow(all[i], server, work + "/contender" + std::to_string(i) + ".log");
  }
  std::string daemon_log = kit::readFile(work + "/contender1.log");
  if (daemon_log.find("next Update") == std::string::npos)
    all[1].note += " (its report was not accepted: " + work + "/contender1.log)";

  for (Contender &who : all)
    if (who.started()) who.idle_start = tree_cpu_use(who.pid);
  std::this_thread::sleep_for(std::chrono::seconds(options.idle_seconds));
  for (Contender &who : all) {
    if (!who.started()) continue;
    who.idle_end = tree_cpu_use(who.pid);
    who.idle = tree_memory(who.pid);
  }
  for (Contender &who : all)
    if (who.started()) end_tree(*who.process);

  HeapRun heap = measure_heap(options);
  reap_children();

  print_tables(all, options);
  print_goals(all, options);
  print_heap(heap, options.reports);
  std::printf("\nlogs in %s\n", work.c_str());
  return 0;
}

}  // namespace
}  // namespace footprint

int main(int argc, char **argv) {
  footprint::Options options = footprint::parse_options(argc, argv);
  if (!options.in_namespace) {
    // The logs stay for a look afterwards: the folder is not removed.
    char work_template[] = "/tmp/footprint-XXXXXX";
    if (mkdtemp(work_template) == nullptr) {
      std::perror("footprint_bench: mkdtemp");
      return 1;
    }
    options.work = work_template;
    footprint::reexec_in_namespaces(argc, argv, options);
  }
  signal(SIGPIPE, SIG_IGN);
  return footprint::run(options);
}
