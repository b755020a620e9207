// The daemon's log: one write per line, so a pipe or a file gets every line at
// once even when the daemon runs for months without exiting.
#include "log.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <syslog.h>
#include <unistd.h>

#define LOG_TEXT_SIZE 1024 /* bytes, terminator included */
#define LOG_PRIORITY 15    /* facility user, severity debug */

int debug_level = 1;

// Writes all of buf, going on after short writes.
static void log_write_all(int fd, const char *buf, unsigned long len)
{
	while (len > 0) {
		ssize_t n = write(fd, buf, len);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return; // nobody to tell: the log itself is what failed
		}
		buf += n;
		len -= (unsigned long)n;
	}
}

void debug_log(const char *format, ...)
{
	if (debug_level == 0)
		return;

	char line[LOG_TEXT_SIZE + 1]; // room for the newline after a cut text
	va_list args;
	va_start(args, format);
	int len = vsnprintf(line, LOG_TEXT_SIZE, format, args);
	va_end(args);
	if (len < 0)
		len = 0;
	if (len > LOG_TEXT_SIZE - 1)
		len = LOG_TEXT_SIZE - 1;

	line[len] = '\n';
	log_write_all(STDOUT_FILENO, line, (unsigned long)len + 1);
	line[len] = '\0';

	if (debug_level > 1)
		syslog(LOG_PRIORITY, "%s", line);
}
