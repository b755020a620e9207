// The daemon's settings: the record, its defaults, the settings file reader,
// the command-line options and the check that the required ones are there.
#pragma once

#include "settings_text.h"

#define SETTINGS_DEFAULT_PATH "/etc/morvo.conf"
#define SETTINGS_MIN_INTERVAL 600 /* seconds */
#define SETTINGS_LINE_SIZE 500    /* bytes: 499 characters read at a time */
// A real settings file has a few hundred bytes; reading stops here, so a file
// that grows without end cannot hold the daemon at start-up.
#define SETTINGS_FILE_MAX 65536 /* bytes read of a settings file at most */

struct settings_record {
	char username[30];
	char password[30];
	char servername[100];
	char description[30];
	char mac[20];
	char key[10];
	int interval; // seconds
	int groupid;
};

extern settings_record settings;
extern char settings_path[256];

// Clears the record and sets the built-in defaults; debug_level back to 1
// and no settings file.
void settings_set_defaults(void);

// Stores one value for a keyword, as the file and the options both do.
// MORVO_ON is not a stored setting and is ignored here.
void settings_apply(settings_keyword keyword, const char *value);

// Reads the settings file, at most its first SETTINGS_FILE_MAX bytes. Returns
// 1 when it was read to its end (or to that bound), 0 when it did not open or
// is not a regular file, or when a MORVO_ON line with a value starting with
// '0' stopped it.
int read_conf_file(const char *path);

// Takes the command-line options in order. Returns 0 when -h asks for the
// usage text, 1 otherwise. Unknown options and missing arguments are left
// to getopt's own message and skipped.
int settings_read_options(int argc, char **argv);

// Logs a message for every required setting that is missing, in a fixed
// order; returns 1 when none is.
int settings_validate(void);

// Logs the settings, one line each, after validation.
void settings_log(void);
