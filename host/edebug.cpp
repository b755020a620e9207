// Debug lines on standard error, switched on by QUINTARA_DEBUG.
#include "host/edebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void eDebug(const char *format, ...)
{
    const char *wanted = std::getenv("QUINTARA_DEBUG");
    if (!wanted || !*wanted || std::strcmp(wanted, "0") == 0)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}
