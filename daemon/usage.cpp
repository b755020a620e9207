// The usage text of the daemon, shown for -h and when a required setting is missing.
#include "usage.h"

#include <stdio.h>
#include <unistd.h>

#include "build_config.h"
#include "settings.h"

void print_usage(void)
{
	// dprintf writes the text out before it returns: nothing waits in a buffer.
	dprintf(STDOUT_FILENO,
		"\n"
		"Usage: morvo [OPTION]...\n"
		"\t -u (username)\n"
		"\t -p (password)\n"
		"\t -g (groupID)\n"
		"\t -s (uptime server, default=%s)\n"
		"\t -i (interval in min, default=%d)\n"
		"\t -d (debuglevel 0=none, 1=console, 2=console+syslog, default=1)\n"
		"\t -C (configuration file, default=%s)\n"
		"\t -D (description, default=none)\n"
		"\n",
		MORVO_SERVER_URL, settings.interval / 60, SETTINGS_DEFAULT_PATH);
}
