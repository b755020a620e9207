// The daemon's settings record, its defaults, the settings file reader and the
// validation and log of the settings before the first report.
#include "settings.h"

#include <stdio.h>
#include <string.h>

#include "build_config.h"
#include "log.h"
#include "text.h"

settings_record settings;
char settings_path[256];

void settings_set_defaults(void)
{
	memset(&settings, 0, sizeof settings);
	settings.interval = SETTINGS_MIN_INTERVAL;
	text_copy(settings.servername, sizeof settings.servername, MORVO_SERVER_URL);
	text_copy(settings.description, sizeof settings.description, "none");
	settings_path[0] = '\0';
	debug_level = 1;
}

void settings_apply(settings_keyword keyword, const char *value)
{
	switch (keyword) {
	case SETTINGS_GROUPID:
		settings.groupid = text_to_int(value);
		break;
	case SETTINGS_INTERVAL:
		settings.interval = settings_minutes_to_seconds(value);
		break;
	case SETTINGS_DEBUGMODE:
		debug_level = text_to_int(value);
		break;
	case SETTINGS_USERNAME:
		text_copy(settings.username, sizeof settings.username, value);
		break;
	case SETTINGS_PASSNAME:
		text_copy(settings.password, sizeof settings.password, value);
		break;
	case SETTINGS_SERVERNAME:
		text_copy(settings.servername, sizeof settings.servername, value);
		break;
	case SETTINGS_DESCRIPTION:
		text_copy(settings.description, sizeof settings.description, value);
		settings_clean_description(settings.description);
		break;
	case SETTINGS_MORVO_ON:
	case SETTINGS_NONE:
		break;
	}
}

int read_conf_file(const char *path)
{
	FILE *file = fopen(path, "r");
	if (file == nullptr) {
		debug_log("[morvo] ERROR open File=%s", path);
		return 0;
	}

	int result = 1;
	char line[SETTINGS_LINE_SIZE];
	while (fgets(line, sizeof line, file) != nullptr) {
		char *value = nullptr;
		settings_keyword keyword = settings_split_line(line, &value);
		if (keyword == SETTINGS_MORVO_ON) {
			// The box's menu switches the daemon off this way without
			// removing it from the start scripts.
			if (value[0] == '0') {
				debug_log("[morvo] stopped from %s", path);
				result = 0;
				break;
			}
			continue;
		}
		settings_apply(keyword, value);
	}
	fclose(file);
	return result;
}

int settings_validate(void)
{
	int valid = 1;
	if (settings.interval == 0) {
		debug_log("[morvo] ERROR Interval not found");
		valid = 0;
	}
	if (settings.username[0] == '\0') {
		debug_log("[morvo] ERROR Username not found");
		valid = 0;
	}
	if (settings.password[0] == '\0') {
		debug_log("[morvo] ERROR Password not found");
		valid = 0;
	}
	if (settings.groupid == 0) {
		debug_log("[morvo] ERROR GroupID not found");
		valid = 0;
	}
	if (settings.servername[0] == '\0') {
		debug_log("[morvo] ERROR Uptime Server not found");
		valid = 0;
	}
	return valid;
}

void settings_log(void)
{
	debug_log("[morvo] Username='%s'", settings.username);
	debug_log("[morvo] Password='%s'", settings.password);
	debug_log("[morvo] GroupID=%d", settings.groupid);
	debug_log("[morvo] Uptime Server='%s'", settings.servername);
	debug_log("[morvo] Interval=%dsec", settings.interval);
	if (settings.description[0] != '\0')
		debug_log("[morvo] Description='%s'", settings.description);
}
