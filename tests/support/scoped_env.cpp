// Setting an environment variable for a while.
#include "support/scoped_env.h"

#include <cstdlib>

namespace kit {

ScopedEnv::ScopedEnv(const std::string &variable, const std::string &value) : name(variable)
{
    if (const char *old = std::getenv(name.c_str()))
        previous = old;
    setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (previous)
        setenv(name.c_str(), previous->c_str(), 1);
    else
        unsetenv(name.c_str());
}

}  // namespace kit
