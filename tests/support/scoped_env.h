// ScopedEnv: an environment variable set (or unset) for as long as the object
// lives; then it has its old value again, or is unset when it had none.
#pragma once

#include <optional>
#include <string>

namespace kit {

class ScopedEnv {
public:
    ScopedEnv(const std::string &name, const std::string &value);
    // A null value unsets the variable for a while, as tables of cases with
    // "not set" among their values want it.
    ScopedEnv(const std::string &name, const char *value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

}  // namespace kit
