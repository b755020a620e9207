// Process lookup in /proc.
#pragma once

#include <sys/types.h>

class eProcessUtils {
public:
    // Ids of the running processes called name: whose command name (/proc/<pid>/comm)
    // or the last path component of whose argv[0] equals name exactly. Zombies do not
    // count. The array ends with -1, so its first element is -1 when none runs; it is
    // allocated with malloc and the caller frees it with free().
    static pid_t *getPID(const char *name);
};
