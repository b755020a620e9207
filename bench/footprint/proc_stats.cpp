// Reads the figures of the footprint benchmark from /proc.
#include "proc_stats.h"

#include <ctype.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/proc_info.h"

namespace footprint {

namespace {

std::string proc_path(pid_t pid, const char *file) { return "/proc/" + std::to_string(pid) + "/" + file; }

bool starts_with(const std::string &line, const char *field) { return line.rfind(field, 0) == 0; }

}  // namespace

// Adds up the smaps_rollup figures and the page-table size of the root and each descendant that
// kit::processTree lists; a process whose smaps_rollup cannot be opened adds nothing from that
// file.
Memory tree_memory(pid_t root) {
  Memory sum;
  for (pid_t pid : kit::processTree(root)) {
    std::ifstream in(proc_path(pid, "smaps_rollup"));
    std::string line;
    while (std::getline(in, line)) {
      // This is the number after the colon, in kB: atol skips the blanks and stops at the unit.
      long kib = atol(line.c_str() + line.find(':') + 1);
      if (starts_with(line, "Rss:")) sum.rss_kib += kib;
      if (starts_with(line, "Pss:")) sum.pss_kib += kib;
      if (starts_with(line, "Private_Clean:")) sum.private_clean_kib += kib;
      if (starts_with(line, "Private_Dirty:")) sum.private_dirty_kib += kib;
    }
    sum.page_tables_kib += kit::procStatusValue(pid, "VmPTE");
  }
  return sum;
}

// Takes the maximum of each field separately, so the result can mix fields from different samples,
// each field being its own high-water mark.
Memory larger_of(const Memory &a, const Memory &b) {
  Memory m;
  m.rss_kib = std::max(a.rss_kib, b.rss_kib);
  m.pss_kib = std::max(a.pss_kib, b.pss_kib);
  m.private_clean_kib = std::max(a.private_clean_kib, b.private_clean_kib);
  m.private_dirty_kib = std::max(a.private_dirty_kib, b.private_dirty_kib);
  m.page_tables_kib = std::max(a.page_tables_kib, b.page_tables_kib);
  return m;
}

// Reads the full smaps of one process only, not of its descendants.
Heap heap_of(pid_t pid) {
  std::ifstream in(proc_path(pid, "smaps"));
  std::string line;
  Heap heap;
  bool in_heap = false;
  while (std::getline(in, line)) {
    // Mapping lines begin with a lower-case hexadecimal address, field lines with a capital.
    bool mapping_line = !line.empty() && (isdigit((unsigned char)line[0]) || (line[0] >= 'a' && line[0] <= 'f'));
    if (mapping_line) {
      // Each mapping line starts a new region, and only the field lines under a region ending in
      // [heap] are read. With no heap, both figures stay zero.
      in_heap = line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0;
    } else if (in_heap && starts_with(line, "Size:")) {
      heap.size_kib = atol(line.c_str() + 5);
    } else if (in_heap && starts_with(line, "Rss:")) {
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
    // The first figure in schedstat is the time spent on a CPU, in nanoseconds.
    if (in >> on_cpu_ns) use.cpu_ns += on_cpu_ns;
    use.context_switches +=
        kit::procStatusValue(pid, "voluntary_ctxt_switches") + kit::procStatusValue(pid, "nonvoluntary_ctxt_switches");
  }
  // Children that have ended and been waited for: cutime and cstime, fields 16 and 17.
  std::vector<std::string> fields = kit::procStatFields(root);
  if (fields.size() > 14) {
    uint64_t ticks = strtoull(fields[13].c_str(), nullptr, 10) + strtoull(fields[14].c_str(), nullptr, 10);
    // Ticks become nanoseconds at the clock's rate: at 100 ticks a second each tick is 10,000,000
    // ns, so 3 ticks add 30 ms.
    use.cpu_ns += ticks * (1000000000ull / sysconf(_SC_CLK_TCK));
  }
  return use;
}

}  // namespace footprint
