// Tokenising and keyword matching of settings lines, shared by every reading of
// the settings file in the viewer.
#include "settings_line.h"

#include <cstring>

namespace {

const char *const keywordNames[] = {"GROUPID",  "INTERVAL",   "DEBUGMODE",  "USERNAME",
                                    "PASSNAME", "SERVERNAME", "DESCRIPTION"};
const char delimiters[] = "=\r\n";

// The next token of text from *pos on: delimiters before it are skipped, a run
// of them counts as one. Empty when the text has no further token.
eString nextToken(const char *text, size_t &pos)
{
    pos += std::strspn(text + pos, delimiters);
    size_t length = std::strcspn(text + pos, delimiters);
    eString token(text + pos, length);
    pos += length;
    return token;
}

}  // namespace

const char *settingsKeywordName(settingsKeyword keyword)
{
    if (keyword == settingsKeyword::none)
        return "";
    return keywordNames[static_cast<int>(keyword)];
}

settingsKeyword decideSettingsLine(const char *line, eString &value)
{
    size_t pos = 0;
    eString key = nextToken(line, pos);
    eString second = nextToken(line, pos);
    if (key.empty() || second.empty())
        return settingsKeyword::none;
    for (int k = 0; k < static_cast<int>(settingsKeyword::none); k++) {
        if (key.find(keywordNames[k]) != eString::npos) {
            value = second;
            return static_cast<settingsKeyword>(k);
        }
    }
    return settingsKeyword::none;
}
