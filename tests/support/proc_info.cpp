// Reading processes' relations and status fields from /proc, and starting a peak afresh.
#include "support/proc_info.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "support/file_text.h"

namespace kit {

namespace {

std::string procFile(pid_t pid, const char *name)
{
    // For example, pid 42 and "stat" give "/proc/42/stat".
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// Every live process with its parent.
std::map<pid_t, pid_t> parents()
{
    std::map<pid_t, pid_t> parentOf;
    if (DIR *dir = opendir("/proc")) {
        while (dirent *entry = readdir(dir)) {
            // Non-numeric entries, such as "self", ".", and "..", parse as 0 and are skipped.
            pid_t pid = pid_t(std::atoi(entry->d_name));
            if (pid <= 0)
                continue;
            std::vector<std::string> fields = procStatFields(pid);
            // A process that vanished between readdir and the read yields no fields and is left
            // out.
            if (fields.size() > 1)
                parentOf[pid] = pid_t(std::atoi(fields[1].c_str()));
        }
        closedir(dir);
    }
    return parentOf;
}

}  // namespace

std::vector<std::string> procStatFields(pid_t pid)
{
    std::string text = readFile(procFile(pid, "stat"));
    std::vector<std::string> fields;
    // The last ")" ends the command name, since the name itself may contain ")". For example, "7
    // (a) b) S 1 ..." gives fields "S", "1" and so on.
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(text.substr(close + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

std::vector<pid_t> childrenOf(pid_t pid)
{
    std::vector<pid_t> children;
    // Each call scans all of /proc once.
    for (const auto &[child, parent] : parents())
        if (parent == pid)
            children.push_back(child);
    return children;
}

std::vector<pid_t> processTree(pid_t root)
{
    std::map<pid_t, pid_t> parentOf = parents();
    std::vector<pid_t> tree;
    // The root is included only while it is alive. The loop runs by index because push_back can
    // invalidate iterators, and descendants come out level by level.
    if (parentOf.count(root))
        tree.push_back(root);
    // Each round adds the children of what the last round added.
    for (size_t from = 0; from < tree.size(); ++from)
        for (const auto &[pid, parent] : parentOf)
            if (parent == tree[from])
                tree.push_back(pid);
    return tree;
}

long procStatusValue(pid_t pid, const std::string &field)
{
    std::istringstream lines(readFile(procFile(pid, "status")));
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, field.size(), field) == 0 && line.size() > field.size() && line[field.size()] == ':')
            return std::atol(line.c_str() + field.size() + 1);
    return 0;
}

std::string resetPeakRss(pid_t pid)
{
    // Writing 5 to clear_refs resets the peak (Linux 4.0 and later).
    std::ofstream clear(procFile(pid, "clear_refs"));
    // The explicit flush makes a failed write show on the stream now rather than at close.
    if (!(clear << "5" << std::flush))
        return "cannot write " + procFile(pid, "clear_refs");
    return "";
}

double procCpuSeconds(pid_t pid)
{
    // utime and stime, fields 14 and 15 of the stat file, in clock ticks.
    std::vector<std::string> fields = procStatFields(pid);
    // Stat field n is element n minus 3, because the pid and the name are dropped. So utime, field
    // 14, is element 11, and stime, field 15, is element 12.
    if (fields.size() < 13)
        return 0;
    double ticks = std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
    // For example, 250 ticks at 100 ticks per second give 2.5 s.
    return ticks / double(sysconf(_SC_CLK_TCK));
}

int openDescriptorCount(pid_t pid)
{
    int count = 0;
    // When pid is this process, the count includes the descriptor that opendir holds.
    if (DIR *dir = opendir(procFile(pid, "fd").c_str())) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

}  // namespace kit
