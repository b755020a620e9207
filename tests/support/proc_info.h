// What /proc tells about processes: their parents and descendants, the
// fields of their status files, their processor time and open descriptors;
// and their peak memory started afresh.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kit {

// The fields of /proc/PID/stat after the command name (which may itself hold
// blanks and parentheses): element 0 is the state, element 1 the parent.
// Empty when the process is gone.
std::vector<std::string> procStatFields(pid_t pid);

// The live processes whose parent is pid.
std::vector<pid_t> childrenOf(pid_t pid);

// The process and all its live descendants.
std::vector<pid_t> processTree(pid_t root);

// A field of /proc/PID/status as a number: KiB for memory ("VmRSS",
// "VmHWM"), a count otherwise ("voluntary_ctxt_switches"); 0 when the
// process or the field is gone.
long procStatusValue(pid_t pid, const std::string &field);

// Starts the process's peak resident memory (VmHWM) afresh from what it
// holds now, so that the next peak is that of what follows. Empty text on
// success, else why not.
std::string resetPeakRss(pid_t pid);

// The processor time the process has used so far, all its threads in user
// and system mode together, in seconds; 0 when the process is gone.
double procCpuSeconds(pid_t pid);

// The descriptors the process has open now; 0 when the process is gone.
int openDescriptorCount(pid_t pid);

}  // namespace kit
