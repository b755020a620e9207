// The configuration store: one "i <key> <number>" or "s <key> <text>" line per key,
// rewritten whole (through a temporary file and rename) on every change.
#include "host/econfig.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Keeps every key in memory as a number or a text, read once from a text file and written back
// whole after each set or delete. getInstance creates one store at defaultPath on first use, and
// reopenInstance drops it so that the next getInstance reads the file again. Text values are
// escaped so that each key stays on one line, and load skips any line it cannot parse instead of
// failing.
std::unique_ptr<eConfig> &instance()
{
    static std::unique_ptr<eConfig> store;
    return store;
}

// Doubles each backslash and writes a newline as backslash n, so that "a\b" becomes "a\\b" and a
// value never splits its line.
std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Turns backslash n into a newline and keeps any other escaped character as it is; a backslash at
// the very end stays.
std::string unescaped(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// Creates each parent directory in turn, ignoring failures such as a directory that already
// exists; the search starts at 1 so that the leading slash of "/a/b/host.conf" never yields an
// empty name, giving "/a" and then "/a/b".
void makeParents(const std::string &path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
}
}  // namespace

// An empty variable counts as unset, so the order is QUINTARA_CONFIG, then XDG_CONFIG_HOME, then
// HOME, then /tmp.
std::string eConfig::defaultPath()
{
    const char *named = std::getenv("QUINTARA_CONFIG");
    if (named && *named)
        return named;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return std::string(xdg) + "/quintara/host.conf";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/quintara/host.conf";
}

eConfig *eConfig::getInstance()
{
    if (!instance())
        instance() = std::make_unique<eConfig>(defaultPath());
    return instance().get();
}

void eConfig::reopenInstance()
{
    instance().reset();
}

eConfig::eConfig(const std::string &storePath) : path(storePath)
{
    load();
}

void eConfig::load()
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 4 || line[1] != ' ' || (line[0] != 'i' && line[0] != 's'))
            continue;  // comments and damaged lines
        size_t space = line.find(' ', 2);
        // A space at index 2 means an empty key, and no second space means no value.
        if (space == std::string::npos || space == 2)
            continue;
        std::string key = line.substr(2, space - 2);
        std::string rest = line.substr(space + 1);
        Value v;
        if (line[0] == 'i') {
            char *end = nullptr;
            errno = 0;
            long number = std::strtol(rest.c_str(), &end, 10);
            // Skips an empty number, trailing text such as "12x", overflow, and anything outside
            // the 32-bit range.
            if (end == rest.c_str() || *end || errno || number < INT32_MIN || number > INT32_MAX)
                continue;
            v.number = int(number);
        } else {
            v.isInt = false;
            v.text = unescaped(rest);
        }
        // A later line for the same key replaces an earlier one.
        values[key] = v;
    }
}

int eConfig::save() const
{
    // Writes to a ".new" file and renames it over the store, so that a failed write leaves the old
    // file in place and returns -1.
    makeParents(path);
    std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "# configuration store of the quintara GUI host\n";
        for (const auto &[key, v] : values) {
            if (v.isInt)
                out << "i " << key << ' ' << v.number << '\n';
            else
                out << "s " << key << ' ' << escaped(v.text) << '\n';
        }
        out.flush();
        if (!out)
            return -1;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : -1;
}

int eConfig::getKey(const char *key, int &value) const
{
    // A null key is looked up as the empty string, which neither load nor usableKey lets in, so
    // the lookup returns -1.
    auto at = values.find(key ? key : "");
    // A key stored with the other type also gives -1, and value is left as it was.
    if (at == values.end() || !at->second.isInt)
        return -1;
    value = at->second.number;
    return 0;
}

int eConfig::getKey(const char *key, eString &value) const
{
    auto at = values.find(key ? key : "");
    if (at == values.end() || at->second.isInt)
        return -1;
    value = at->second.text;
    return 0;
}

// A space or line break in a key would break the one-line format on the next load.
static bool usableKey(const char *key)
{
    if (!key || !*key)
        return false;
    for (const char *c = key; *c; ++c)
        if (*c == ' ' || *c == '\n' || *c == '\r')
            return false;
    return true;
}

int eConfig::setKey(const char *key, int value)
{
    if (!usableKey(key))
        return -1;
    Value v;
    v.number = value;
    values[key] = v;
    // The map changes even when saving fails, so -1 means only that the file was not updated.
    return save();
}

int eConfig::setKey(const char *key, const eString &value)
{
    if (!usableKey(key))
        return -1;
    Value v;
    v.isInt = false;
    v.text = value;
    values[key] = v;
    return save();
}

void eConfig::delKey(const char *key)
{
    // Writes the file only when a key was actually removed; a failed save is not reported.
    if (key && values.erase(key))
        save();
}
