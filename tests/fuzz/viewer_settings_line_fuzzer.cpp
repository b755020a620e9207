// The viewer's settings line reader on lines as its buffer holds them: it
// decides every line as the daemon does, which reads the same file.
#include <cstdint>
#include <cstring>
#include <string>

#include "daemon/settings_text.h"
#include "fuzz_check.h"
#include "line_buffer.h"
#include "viewer/settings_line.h"

namespace {
// readConfFile's buffer: 255 characters and a terminator.
constexpr size_t viewerLineSize = 256;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char line[viewerLineSize];
    fillLineBuffer(line, data, size);

    const eString untouched = "\x01untouched";
    eString value = untouched;
    settingsKeyword keyword = decideSettingsLine(line, value);
    if (keyword == settingsKeyword::none) {
        FUZZ_CHECK(value == untouched);
    } else {
        FUZZ_CHECK(!value.empty() && value.find_first_of("=\r\n") == eString::npos);
        FUZZ_CHECK(std::strstr(line, value.c_str()) != nullptr);
    }

    // The daemon splits its copy in place. Its buffer is longer, so it sees
    // the same line; MORVO_ON is its own keyword, which the viewer skips.
    char daemonLine[viewerLineSize];
    std::memcpy(daemonLine, line, sizeof line);
    char *daemonValue = nullptr;
    settings_keyword daemonKeyword = settings_split_line(daemonLine, &daemonValue);
    if (daemonKeyword == SETTINGS_MORVO_ON)
        return 0;
    FUZZ_CHECK(std::strcmp(settings_keyword_name(daemonKeyword), settingsKeywordName(keyword)) == 0);
    if (keyword != settingsKeyword::none)
        FUZZ_CHECK(value == daemonValue);
    return 0;
}
