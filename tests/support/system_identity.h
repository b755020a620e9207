// The machine's system name and release as the daemon reports them.
#pragma once

#include <string>

namespace kit {

// uname's name and release: "Linux-6.1.0".
std::string systemIdentity();

}  // namespace kit
