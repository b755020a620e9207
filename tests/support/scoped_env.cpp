// Setting or unsetting an environment variable for a while.
#include "support/scoped_env.h"

#include <cstdlib>

namespace kit {

// Delegates with value.c_str(), so a string value always sets the variable; only the const char *
// form can unset it.
ScopedEnv::ScopedEnv(const std::string &variable, const std::string &value) : ScopedEnv(variable, value.c_str()) {}

ScopedEnv::ScopedEnv(const std::string &variable, const char *value) : name(variable)
{
    // The old value is saved before anything changes so the destructor can restore it; when the
    // variable was unset, previous stays empty and the destructor unsets it again.
    if (const char *old = std::getenv(name.c_str()))
        previous = old;
    if (value)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (previous)
        setenv(name.c_str(), previous->c_str(), 1);
    else
        unsetenv(name.c_str());
}

}  // namespace kit
