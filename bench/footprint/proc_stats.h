// What /proc tells about a process and its descendants: resident memory,
// heap, CPU time and wake-ups.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace footprint {

// Sum of VmRSS over the process tree, in KiB.
long tree_rss_kib(pid_t root);

// Resident memory of a process tree split by sharing, KiB: all of it, its
// proportional share of shared pages, and the pages no other process maps.
struct Resident {
  long rss_kib = 0;
  long pss_kib = 0;
  long private_kib = 0;
};
Resident tree_resident(pid_t root);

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
