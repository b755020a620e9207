// Reads the figures of the footprint benchmark from /proc.
#include "proc_stats.h"

#include <ctype.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace footprint {

namespace {

std::string proc_path(pid_t pid, const char *file) { return "/proc/" + std::to_string(pid) + "/" + file; }

// The fields of /proc/<pid>/stat after the command name, which may itself
// hold spaces and parentheses: field 3 (state) is element 0.
std::vector<std::string> stat_fields(pid_t pid) {
  std::ifstream in(proc_path(pid, "stat"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> fields;
  size_t close = text.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream rest(text.substr(close + 1));
  std::string field;
  while (rest >> field) fields.push_back(field);
  return fields;
}

}  // namespace

std::vector<pid_t> process_tree(pid_t root) {
  std::map<pid_t, pid_t> parent_of;
  if (DIR *dir = opendir("/proc")) {
    while (dirent *entry = readdir(dir)) {
      pid_t pid = atoi(entry->d_name);
      if (pid <= 0) continue;
      std::vector<std::string> fields = stat_fields(pid);
      if (fields.size() > 1) parent_of[pid] = atoi(fields[1].c_str());
    }
    closedir(dir);
  }
  std::vector<pid_t> tree;
  if (parent_of.count(root)) tree.push_back(root);
  // Parents are not always listed before their children, so grow to a fixed point.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto &[pid, parent] : parent_of) {
      bool in_tree = false, parent_in_tree = false;
      for (pid_t member : tree) {
        in_tree = in_tree || member == pid;
        parent_in_tree = parent_in_tree || member == parent;
      }
      if (parent_in_tree && !in_tree) {
        tree.push_back(pid);
        grew = true;
      }
    }
  }
  return tree;
}

long status_field(pid_t pid, const char *name) {
  std::ifstream in(proc_path(pid, "status"));
  std::string line;
  size_t length = strlen(name);
  while (std::getline(in, line)) {
    if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
      return atol(line.c_str() + length + 1);
  }
  return 0;
}

long tree_rss_kib(pid_t root) {
  long sum = 0;
  for (pid_t pid : process_tree(root)) sum += status_field(pid, "VmRSS");
  return sum;
}

Resident tree_resident(pid_t root) {
  Resident sum;
  for (pid_t pid : process_tree(root)) {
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
  for (pid_t pid : process_tree(root)) {
    std::ifstream in(proc_path(pid, "schedstat"));
    uint64_t on_cpu_ns = 0;
    if (in >> on_cpu_ns) use.cpu_ns += on_cpu_ns;
    use.context_switches +=
        status_field(pid, "voluntary_ctxt_switches") + status_field(pid, "nonvoluntary_ctxt_switches");
  }
  // Children that have ended and been waited for: cutime and cstime, fields 16 and 17.
  std::vector<std::string> fields = stat_fields(root);
  if (fields.size() > 14) {
    uint64_t ticks = strtoull(fields[13].c_str(), nullptr, 10) + strtoull(fields[14].c_str(), nullptr, 10);
    use.cpu_ns += ticks * (1000000000ull / sysconf(_SC_CLK_TCK));
  }
  return use;
}

}  // namespace footprint
