// The daemon's log: standard output, and the system log from level 2 on.
#pragma once

// 0 silent, 1 standard output, 2 and more standard output and the system log;
// a negative level counts as 1.
extern int debug_level;

// Formats like printf (cut at 1023 characters) and writes the text with a
// newline to standard output at once; from level 2 also to the system log.
void debug_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
