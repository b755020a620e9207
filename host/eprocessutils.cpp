// Process lookup by name in /proc.
#include "host/eprocessutils.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
// The whole file is read as bytes. A file that cannot be opened gives an empty string.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isZombie(const std::string &pidDir)
{
    // "<pid> (<comm>) <state> ...": the command name may hold blanks and parentheses.
    std::string stat = readFile(pidDir + "/stat");
    size_t close = stat.rfind(')');
    // The state character sits two bytes after the last ')'. An empty or short stat file, for
    // example from a process that has already exited, does not count as a zombie.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// comm is matched first; otherwise the base name of argv[0] from cmdline is used, so
// "/usr/bin/foo" matches "foo".
bool called(const std::string &pidDir, const char *name)
{
    std::string comm = readFile(pidDir + "/comm");
    if (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    if (comm == name)
        return true;
    std::string cmdline = readFile(pidDir + "/cmdline");
    std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    size_t slash = argv0.rfind('/');
    return !argv0.empty() && argv0.substr(slash == std::string::npos ? 0 : slash + 1) == name;
}
}  // namespace

// Only all-digit /proc entries are examined. The result is allocated with malloc, ends with -1 and
// is returned even when nothing is found, so a null or empty name gives just {-1}.
pid_t *eProcessUtils::getPID(const char *name)
{
    std::vector<pid_t> found;
    if (DIR *proc = name && *name ? opendir("/proc") : nullptr) {
        while (dirent *entry = readdir(proc)) {
            const char *id = entry->d_name;
            if (!*id || std::strspn(id, "0123456789") != std::strlen(id))
                continue;
            std::string dir = std::string("/proc/") + id;
            if (called(dir, name) && !isZombie(dir))
                found.push_back(pid_t(std::atol(id)));
        }
        closedir(proc);
    }
    auto *result = static_cast<pid_t *>(std::malloc((found.size() + 1) * sizeof(pid_t)));
    if (!result)
        std::abort();  // callers rely on always getting an array
    for (size_t i = 0; i < found.size(); ++i)
        result[i] = found[i];
    result[found.size()] = -1;
    return result;
}
