// What /proc tells about a process and its descendants: memory split by
// sharing, page tables, the heap, CPU time and wake-ups.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace footprint {

// Memory of a process tree, KiB. Private pages are those no other process
// maps; with the page tables they are what the process costs the machine,
// while shared library code is paid for once by every process together.
struct Memory {
  long rss_kib = 0;
  long pss_kib = 0;  // resident, shared pages divided among their users
  long private_clean_kib = 0;
  long private_dirty_kib = 0;
  long page_tables_kib = 0;  // VmPTE
  long private_and_tables_kib() const { return private_clean_kib + private_dirty_kib + page_tables_kib; }
};
Memory tree_memory(pid_t root);

// Each figure the larger of the two.
Memory larger_of(const Memory &a, const Memory &b);

// The heap mapping (brk area) of a process: its size and resident part, KiB.
struct Heap {
  long size_kib = 0;
  long rss_kib = 0;
};
Heap heap_of(pid_t pid);

// CPU time and wake-ups of a process tree so far.
struct CpuUse {
  uint64_t cpu_ns = 0;        // on CPU, live processes and reaped children
  long context_switches = 0;  // voluntary and involuntary, live processes
};
CpuUse tree_cpu_use(pid_t root);

}  // namespace footprint
