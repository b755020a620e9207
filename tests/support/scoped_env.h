// ScopedEnv: an environment variable set for as long as the object lives; then
// it has its old value again, or is unset when it had none.
#pragma once

#include <optional>
#include <string>

namespace kit {

class ScopedEnv {
public:
    ScopedEnv(const std::string &name, const std::string &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

}  // namespace kit
