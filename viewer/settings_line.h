// How one line of the settings file decides a setting: the tokenising at '=',
// CR and LF and the substring keyword test, on text only (no file access).
#pragma once

#include "host/estring.h"

// The keywords the viewer tests, in their test order; the first one found
// anywhere in a line's key decides the line.
enum class settingsKeyword { GROUPID, INTERVAL, DEBUGMODE, USERNAME, PASSNAME, SERVERNAME, DESCRIPTION, none };

// The keyword as it must appear in a key ("" for none).
const char *settingsKeywordName(settingsKeyword keyword);

// Splits line into key and value and finds the keyword that decides it. A line
// without a key or a value, or whose key holds no keyword, gives none and
// leaves value alone.
settingsKeyword decideSettingsLine(const char *line, eString &value);
