// The report cycle's pause as the shipped daemon takes it: a real sleep.
#include "report_wait.h"

#include <unistd.h>

void report_wait(unsigned int seconds)
{
	sleep(seconds);
}
