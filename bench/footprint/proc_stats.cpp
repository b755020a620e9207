// Reads the figures of the footprint benchmark from /proc.
#include "proc_stats.h"

#include <ctype.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/proc_info.h"

namespace footprint {

namespace {

std::string proc_path(pid_t pid, const char *file) { return "/proc/" + std::to_string(pid) + "/" + file; }

}  // namespace

long tree_rss_kib(pid_t root) {
  long sum = 0;
  for (pid_t pid : kit::processTree(root)) sum += kit::procStatusValue(pid, "VmRSS");
  return sum;
}

Resident tree_resident(pid_t root) {
  Resident sum;
  for (pid_t pid : kit::processTree(root)) {
    std::ifstream in(proc_path(pid, "smaps_rollup"));
    std::string line;
    while (std::getline(in, line)) {
      long kib = atol(line.c_str() + line.find(':') + 1);
      if (line.compare(0, 4, "Rss:") == 0) sum.rss_kib += kib;
      if (line.compare(0, 4, "Pss:") == 0) sum.pss_kib += kib;
      if (line.compare(0, 8, "Private_") == 0) sum.private_kib += kib;
    }
  }
  return sum;
}

Heap heap_of(pid_t pid) {
  std::ifstream in(proc_path(pid, "smaps"));
  std::string line;
  Heap heap;
  bool in_heap = false;
  while (std::getline(in, line)) {
    // Mapping lines begin with a lower-case hexadecimal address, field lines with a capital.
    bool mapping_line = !line.empty() && (isdigit((unsigned char)line[0]) || (line[0] >= 'a' && line[0] <= 'f'));
    if (mapping_line) {
      in_heap = line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0;
    } else if (in_heap && line.compare(0, 5, "Size:") == 0) {
      heap.size_kib = atol(line.c_str() + 5);
    } else if (in_heap && line.compare(0, 4, "Rss:") == 0) {
      heap.rss_kib = atol(line.c_str() + 4);
    }
  }
  return heap;
}

CpuUse tree_cpu_use(pid_t root) {
  CpuUse use;
  for (pid_t pid : kit::processTree(root)) {
    std::ifstream in(proc_path(pid, "schedstat"));
    uint64_t on_cpu_ns = 0;
    if (in >> on_cpu_ns) use.cpu_ns += on_cpu_ns;
    use.context_switches +=
        kit::procStatusValue(pid, "voluntary_ctxt_switches") + kit::procStatusValue(pid, "nonvoluntary_ctxt_switches");
  }
  // Children that have ended and been waited for: cutime and cstime, fields 16 and 17.
  std::vector<std::string> fields = kit::procStatFields(root);
  if (fields.size() > 14) {
    uint64_t ticks = strtoull(fields[13].c_str(), nullptr, 10) + strtoull(fields[14].c_str(), nullptr, 10);
    use.cpu_ns += ticks * (1000000000ull / sysconf(_SC_CLK_TCK));
  }
  return use;
}

}  // namespace footprint
