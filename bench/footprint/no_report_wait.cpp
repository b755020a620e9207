// The benchmark build of the daemon: no pause in its report cycle, so that a
// thousand reports take seconds instead of a week.
#include "report_wait.h"

void report_wait(unsigned int) {}
