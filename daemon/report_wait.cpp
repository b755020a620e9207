// The report cycle's pause as the shipped daemon takes it: one real sleep for
// the whole period, so an idle box is not woken in between.
#include "report_wait.h"

#include <errno.h>
#include <time.h>

void report_wait(unsigned int seconds)
{
	struct timespec left = {(time_t)seconds, 0};
	// The daemon installs no handlers, but a stop and continue or a tracer
	// may still end the sleep early: sleep on for the time that remains.
	while (nanosleep(&left, &left) != 0 && errno == EINTR)
		;
}
