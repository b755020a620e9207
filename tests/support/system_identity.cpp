// The uname name and release, and sysinfo's uptime.
#include "support/system_identity.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace kit {

std::string systemIdentity()
{
    utsname uts;
    uname(&uts);
    return std::string(uts.sysname) + "-" + uts.release;
}

long systemUptime()
{
    struct sysinfo info;
    sysinfo(&info);
    return info.uptime;
}

}  // namespace kit
