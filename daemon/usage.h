// The usage text of the daemon.
#pragma once

// Writes the usage text to standard output, whatever the log level.
void print_usage(void);
