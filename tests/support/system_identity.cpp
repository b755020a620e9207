// The uname name and release.
#include "support/system_identity.h"

#include <sys/utsname.h>

namespace kit {

std::string systemIdentity()
{
    utsname uts;
    uname(&uts);
    return std::string(uts.sysname) + "-" + uts.release;
}

}  // namespace kit
