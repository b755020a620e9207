// The machine's system name, release and uptime as the daemon reports them.
#pragma once

#include <string>

namespace kit {

// uname's name and release: "Linux-6.1.0".
std::string systemIdentity();

// The machine's uptime in whole seconds, from sysinfo as the daemon reads it.
long systemUptime();

}  // namespace kit
