// Footprint of the report daemon beside the alternatives, in one run: idle
// resident memory, peak resident memory across a report, CPU time and
// wake-ups over an idle period, binary size; then heap growth over many
// reports with the benchmark build whose cycle does not sleep.
//
// It runs as the first process of private PID, mount and network namespaces
// (it re-executes itself under unshare): the daemon refuses to start beside
// another instance, and its MAC lookup gets a veth eth0 of its own.
#include <getopt.h>
#include <limits.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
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
#include "support/file_text.h"
#include "support/http_response.h"
#include "support/loopback_http_server.h"
#include "support/proc_info.h"

namespace footprint {
namespace {

constexpr long kPeakGoalKib = 1536;         // 1.5 MiB across a report
constexpr double kIdleRssGoalRatio = 1.10;  // of the sleeper
constexpr int kSettleMs = 1000;             // after a report, before idle figures
constexpr int kWarmUpReports = 10;          // before the heap is first measured

struct Options {
  std::string daemon = DAEMON_BINARY;
  std::string fast_daemon = FAST_DAEMON_BINARY;
  std::string sleeper = SLEEPER_BINARY;
  std::string loop_script = LOOP_SCRIPT;
  std::string target_binary;  // the cross-built daemon, for its size only
  int idle_seconds = 20;
  int reports = 1000;
  bool in_namespace = false;
};

struct Contender {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> binaries;  // whose sizes make its binary size
  bool reports = false;               // sends a report to the listener at start
  std::unique_ptr<kit::ChildProcess> process;
  pid_t pid = 0;
  bool started = false;
  long peak_kib = 0;
  long idle_kib = 0;
  Resident idle;
  CpuUse idle_start, idle_end;
  std::string note;
};

void usage() {
  std::printf(
      "usage: footprint_bench [--idle-seconds N] [--reports N] [--target-binary PATH]\n"
      "                       [--daemon PATH] [--fast-daemon PATH] [--sleeper PATH] [--loop-script PATH]\n");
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

// Runs this program again as the first process of fresh PID, mount and
// network namespaces, with loopback and a veth eth0 up.
[[noreturn]] void reexec_in_namespaces(int argc, char **argv) {
  std::string self(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  self.resize(n > 0 ? n : 0);
  kit::Namespaces box;
  box.pid = true;
  box.network = true;
  box.eth0Mac = "02:00:5e:00:53:01";
  std::vector<std::string> arguments(argv, argv + argc);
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

long file_size(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// text + data + bss as size(1) counts them.
long loaded_size(const std::string &path) {
  std::string out = kit::runCommand({"size", "--format=berkeley", path}).out;
  size_t second_line = out.find('\n');
  long text = 0, data = 0, bss = 0;
  if (second_line == std::string::npos || sscanf(out.c_str() + second_line + 1, "%ld %ld %ld", &text, &data, &bss) != 3)
    return 0;
  return text + data + bss;
}

std::string which(const std::string &program) {
  std::string path = kit::runCommand({"sh", "-c", "command -v \"$0\"", program}).out;
  while (!path.empty() && path.back() == '\n') path.pop_back();
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Starts a contender and follows its resident memory every millisecond until
// its first report has been answered and the settling time has passed.
void start_and_follow(Contender &who, kit::LoopbackHttpServer &listener, const std::string &log_path) {
  size_t reports_before = listener.requestCount();
  who.process = launch(who.argv, log_path);
  who.pid = who.process->pid();
  who.started = true;
  auto start = std::chrono::steady_clock::now();
  auto settle_from = start;
  bool answered = !who.reports;
  for (;;) {
    who.peak_kib = std::max(who.peak_kib, tree_rss_kib(who.pid));
    auto now = std::chrono::steady_clock::now();
    if (!answered && listener.requestCount() > reports_before) {
      answered = true;
      settle_from = now;
    }
    if (!answered && now - start > std::chrono::seconds(10)) {
      who.note = "no report within 10 s";
      break;
    }
    if (answered && now - settle_from > std::chrono::milliseconds(kSettleMs)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The high-water mark of the main process catches what sampling missed.
  who.peak_kib = std::max(who.peak_kib, kit::procStatusValue(who.pid, "VmHWM"));
  who.idle = tree_resident(who.pid);
  who.idle_kib = who.idle.rss_kib;
  if (kit::procStatusValue(who.pid, "VmRSS") == 0) who.note = "ended early, see " + log_path;
}

struct HeapRun {
  bool done = false;
  std::string note;
  Heap before, after;
  long rss_before = 0, rss_after = 0;
  double seconds = 0;
};

HeapRun measure_heap(const Options &options, kit::LoopbackHttpServer &listener, const std::string &work) {
  HeapRun run;
  size_t base = listener.requestCount();
  std::unique_ptr<kit::ChildProcess> fast =
      launch({options.fast_daemon, "-u", "bench", "-p", "bench", "-g", "1", "-s", listener.url(), "-d", "1"},
             work + "/fast.log");
  pid_t pid = fast->pid();
  if (!listener.waitForRequests(base + kWarmUpReports, 30000)) {
    run.note = "the benchmark build sent fewer than " + std::to_string(kWarmUpReports) + " reports in 30 s";
    end_tree(*fast);
    return run;
  }
  run.before = heap_of(pid);
  run.rss_before = kit::procStatusValue(pid, "VmRSS");
  auto start = std::chrono::steady_clock::now();
  size_t first = listener.requestCount();
  if (!listener.waitForRequests(first + options.reports, 600000)) {
    run.note = "only " + std::to_string(listener.requestCount() - first) + " reports in 600 s";
  } else {
    run.done = true;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.after = heap_of(pid);
  run.rss_after = kit::procStatusValue(pid, "VmRSS");
  end_tree(*fast);
  return run;
}

std::string ratio(double value, double base) {
  if (base <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value / base);
  return text;
}

void print_table(const std::vector<Contender> &all, const Options &options) {
  std::string per = std::to_string(options.idle_seconds) + "s";
  std::printf("\n%-26s %9s %9s %9s %9s %10s %9s %10s %10s\n", "", "idle RSS", "idle PSS", "idle priv", "peak RSS",
              "CPU idle", "wake-ups", "file size", "text+data");
  std::printf("%-26s %9s %9s %9s %9s %10s %9s %10s %10s\n", "", "KiB", "KiB", "KiB", "KiB", ("ms/" + per).c_str(),
              ("/" + per).c_str(), "bytes", "+bss bytes");
  for (const Contender &who : all) {
    if (!who.started) {
      std::printf("%-26s %s\n", who.name.c_str(), who.note.c_str());
      continue;
    }
    long size = 0, loaded = 0;
    for (const std::string &binary : who.binaries) {
      size += file_size(binary);
      loaded += loaded_size(binary);
    }
    double cpu_ms = (who.idle_end.cpu_ns - who.idle_start.cpu_ns) / 1e6;
    long wakeups = who.idle_end.context_switches - who.idle_start.context_switches;
    std::printf("%-26s %9ld %9ld %9ld %9ld %10.2f %9ld %10ld %10ld  %s\n", who.name.c_str(), who.idle.rss_kib,
                who.idle.pss_kib, who.idle.private_kib, who.peak_kib, cpu_ms, wakeups, size, loaded, who.note.c_str());
  }
  if (!options.target_binary.empty()) {
    std::printf("%-26s %9s %9s %9s %9s %10s %9s %10ld %10ld\n", "daemon, target build", "", "", "", "", "", "",
                file_size(options.target_binary), loaded_size(options.target_binary));
  }
}

void print_ratios(const std::vector<Contender> &all) {
  const Contender &sleeper = all[0], &daemon = all[1];
  std::printf("\nratios to the daemon (other / daemon):\n");
  std::printf("%-26s %9s %9s %9s %9s %10s\n", "", "idle RSS", "idle PSS", "idle priv", "peak RSS", "file size");
  long daemon_size = 0;
  for (const std::string &binary : daemon.binaries) daemon_size += file_size(binary);
  for (size_t i = 0; i < all.size(); ++i) {
    const Contender &who = all[i];
    if (!who.started || i == 1) continue;
    long size = 0;
    for (const std::string &binary : who.binaries) size += file_size(binary);
    std::printf("%-26s %9s %9s %9s %9s %10s\n", who.name.c_str(), ratio(who.idle.rss_kib, daemon.idle.rss_kib).c_str(),
                ratio(who.idle.pss_kib, daemon.idle.pss_kib).c_str(),
                ratio(who.idle.private_kib, daemon.idle.private_kib).c_str(),
                ratio(who.peak_kib, daemon.peak_kib).c_str(), ratio(size, daemon_size).c_str());
  }
  double rss_ratio = sleeper.idle.rss_kib > 0 ? double(daemon.idle.rss_kib) / sleeper.idle.rss_kib : 0;
  double private_ratio = sleeper.idle.private_kib > 0 ? double(daemon.idle.private_kib) / sleeper.idle.private_kib : 0;
  std::printf("\ngoals:\n");
  std::printf("  idle RSS daemon / sleeper   %.3f  (goal <= %.2f)  %s\n", rss_ratio, kIdleRssGoalRatio,
              rss_ratio > 0 && rss_ratio <= kIdleRssGoalRatio ? "met" : "MISSED");
  std::printf("  (private pages only         %.3f, %+ld KiB)\n", private_ratio,
              daemon.idle.private_kib - sleeper.idle.private_kib);
  std::printf("  peak RSS across a report    %ld KiB  (goal < %ld KiB)  %s\n", daemon.peak_kib, kPeakGoalKib,
              daemon.peak_kib > 0 && daemon.peak_kib < kPeakGoalKib ? "met" : "MISSED");
}

void print_heap(const HeapRun &run, int reports) {
  if (!run.note.empty()) std::printf("  heap over %d reports: %s\n", reports, run.note.c_str());
  if (run.before.size_kib == 0 && run.rss_before == 0) return;
  long growth = run.after.size_kib - run.before.size_kib;
  std::printf(
      "  heap over %d reports        %ld -> %ld KiB (resident %ld -> %ld KiB), RSS %ld -> %ld KiB,"
      " %.1f s  (goal: no growth)  %s\n",
      reports, run.before.size_kib, run.after.size_kib, run.before.rss_kib, run.after.rss_kib, run.rss_before,
      run.rss_after, run.seconds,
      run.done && growth <= 0 && run.after.rss_kib <= run.before.rss_kib ? "met" : "MISSED");
}

int run(const Options &options) {
  // The logs stay for a look afterwards: the folder is not removed.
  char work_template[] = "/tmp/footprint-XXXXXX";
  std::string work = mkdtemp(work_template) ? work_template : "/tmp";
  // Each report is answered at once with "200 OK" and an empty chunked body.
  kit::LoopbackHttpServer listener(kit::chunkedHttpResponse("HTTP/1.1 200 OK", {}));
  std::string url = listener.url();
  std::string shell = which("sh"), curl = which("curl"), uptimed = which("uptimed");

  std::vector<Contender> all(4);
  all[0].name = "sleeper (baseline)";
  all[0].argv = {options.sleeper};
  all[0].binaries = {options.sleeper};
  all[1].name = "daemon";
  all[1].argv = {options.daemon, "-u", "bench", "-p", "bench", "-g", "1", "-s", url};
  all[1].binaries = {options.daemon};
  all[1].reports = true;
  all[2].name = "uptimed -f";
  all[2].argv = {"uptimed", "-f", "-i", "600", "-p", work + "/uptimed.pid"};
  all[2].binaries = {uptimed};
  all[3].name = "sh loop + curl per report";
  all[3].argv = {"sh", options.loop_script, url + "/data/report_in.pl?", "600", MORVO_VERSION};
  all[3].binaries = {shell, curl};
  all[3].reports = true;

  // uptimed keeps its records in a private tmpfs, never in the machine's own.
  bool uptimed_ready = !uptimed.empty() && mount("tmpfs", "/var/spool/uptimed", "tmpfs", 0, "mode=0755") == 0;
  if (!uptimed_ready) all[2].note = "not run: uptimed or its spool directory is missing";
  if (curl.empty()) all[3].note = "not run: curl is missing";

  std::printf("footprint of the report daemon %s\nlistener %s, idle period %d s, heap run %d reports\n",
              options.daemon.c_str(), url.c_str(), options.idle_seconds, options.reports);
  for (size_t i = 0; i < all.size(); ++i) {
    if ((i == 2 && !uptimed_ready) || (i == 3 && curl.empty())) continue;
    start_and_follow(all[i], listener, work + "/contender" + std::to_string(i) + ".log");
  }
  std::string daemon_log = kit::readFile(work + "/contender1.log");
  if (daemon_log.find("next Update") == std::string::npos)
    all[1].note += " (its report was not accepted: " + work + "/contender1.log)";

  for (Contender &who : all)
    if (who.started) who.idle_start = tree_cpu_use(who.pid);
  std::this_thread::sleep_for(std::chrono::seconds(options.idle_seconds));
  for (Contender &who : all)
    if (who.started) who.idle_end = tree_cpu_use(who.pid);
  for (Contender &who : all)
    if (who.started) end_tree(*who.process);

  HeapRun heap = measure_heap(options, listener, work);
  reap_children();

  print_table(all, options);
  print_ratios(all);
  print_heap(heap, options.reports);
  std::printf("\nlogs in %s\n", work.c_str());
  return 0;
}

}  // namespace
}  // namespace footprint

int main(int argc, char **argv) {
  footprint::Options options = footprint::parse_options(argc, argv);
  if (!options.in_namespace) footprint::reexec_in_namespaces(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  return footprint::run(options);
}
