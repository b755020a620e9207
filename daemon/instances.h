// Counts the running copies of the daemon.
#pragma once

// Number of processes whose command name (first argument) contains "morvo",
// the caller included.
int count_instances(void);
