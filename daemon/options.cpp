// The daemon's command-line options, taken one by one in the order given.
#include <getopt.h>
#include <unistd.h>

#include "settings.h"
#include "text.h"

int settings_read_options(int argc, char **argv)
{
	int option;
	while ((option = getopt(argc, argv, "i:u:p:g:s:d:D:C:n:h")) != -1) {
		switch (option) {
		case 'i':
			settings_apply(SETTINGS_INTERVAL, optarg);
			break;
		case 'u':
			settings_apply(SETTINGS_USERNAME, optarg);
			break;
		case 'p':
			settings_apply(SETTINGS_PASSNAME, optarg);
			break;
		case 'g':
			settings_apply(SETTINGS_GROUPID, optarg);
			break;
		case 's':
			settings_apply(SETTINGS_SERVERNAME, optarg);
			break;
		case 'd':
			settings_apply(SETTINGS_DEBUGMODE, optarg);
			break;
		case 'D':
			settings_apply(SETTINGS_DESCRIPTION, optarg);
			break;
		case 'C':
			text_copy(settings_path, sizeof settings_path, optarg);
			break;
		case 'h':
			return 0;
		default:
			// -n takes an argument that means nothing to this daemon; an
			// unknown letter or a missing argument was reported by getopt.
			break;
		}
	}
	return 1;
}
