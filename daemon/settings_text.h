// The text rules of the settings file: line splitting, keywords, minutes and
// the description's character replacement. They work on buffers only.
#pragma once

// Keywords in the order they are tested: the first one contained in a line's
// key text wins.
enum settings_keyword {
	SETTINGS_MORVO_ON,
	SETTINGS_GROUPID,
	SETTINGS_INTERVAL,
	SETTINGS_DEBUGMODE,
	SETTINGS_USERNAME,
	SETTINGS_PASSNAME,
	SETTINGS_SERVERNAME,
	SETTINGS_DESCRIPTION,
	SETTINGS_NONE,
};

// Splits line in place at '=', CR and LF (a run counts as one, leading ones
// are skipped) and matches the first token against the keywords. On a match
// *value points at the second token. Lines with fewer than two tokens or no
// keyword give SETTINGS_NONE.
settings_keyword settings_split_line(char *line, char **value);

// The text of a keyword, as it must appear in a key text.
const char *settings_keyword_name(settings_keyword keyword);

// Converts a number of minutes given as text into seconds, held within the
// 32-bit range instead of wrapping around.
int settings_minutes_to_seconds(const char *minutes);

// Replaces every byte above 'z' by '_', except the last character, which
// stays whatever it is. The server shows descriptions as plain ASCII.
void settings_clean_description(char *description);
