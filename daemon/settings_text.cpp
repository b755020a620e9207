// The text rules of the settings file: line splitting, keywords, minutes and
// the description's character replacement.
#include "settings_text.h"

#include <limits.h>
#include <string.h>

#include "text.h"

// Indexed by settings_keyword, so this order must match the enum's; the first entry contained in a
// key wins.
static const char *const settings_keywords[SETTINGS_NONE] = {
	"MORVO_ON", "GROUPID",  "INTERVAL",   "DEBUGMODE",
	"USERNAME", "PASSNAME", "SERVERNAME", "DESCRIPTION",
};

static const char settings_delimiters[] = "=\r\n";

const char *settings_keyword_name(settings_keyword keyword)
{
	// SETTINGS_NONE and anything past it give an empty name.
	return keyword < SETTINGS_NONE ? settings_keywords[keyword] : "";
}

settings_keyword settings_split_line(char *line, char **value)
{
	char *rest = nullptr;
	char *key = strtok_r(line, settings_delimiters, &rest);
	if (key == nullptr)
		return SETTINGS_NONE;
	char *second = strtok_r(nullptr, settings_delimiters, &rest);
	if (second == nullptr)
		return SETTINGS_NONE;
	for (int k = 0; k < SETTINGS_NONE; k++) {
		// A substring match: "#INTERVAL" or "MY_GROUPID" still counts as the keyword.
		if (strstr(key, settings_keywords[k]) != nullptr) {
			*value = second;
			return static_cast<settings_keyword>(k);
		}
	}
	return SETTINGS_NONE;
}

int settings_minutes_to_seconds(const char *minutes)
{
	// The product is taken in long long: 40000000 minutes give 2400000000, which would overflow
	// int before the clamp.
	long long seconds = (long long)text_to_int(minutes) * 60;
	if (seconds > INT_MAX)
		return INT_MAX;
	if (seconds < INT_MIN)
		return INT_MIN;
	return (int)seconds;
}

void settings_clean_description(char *description)
{
	size_t len = strlen(description);
	// i + 1 < len leaves the last byte unchanged and skips the loop for an empty text.
	for (size_t i = 0; i + 1 < len; i++) {
		if ((unsigned char)description[i] > 'z')
			description[i] = '_';
	}
}
