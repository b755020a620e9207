// Debug output: printf-style lines on standard error while QUINTARA_DEBUG is set
// to a value other than "" and "0".
#pragma once

void eDebug(const char *format, ...) __attribute__((format(printf, 1, 2)));
