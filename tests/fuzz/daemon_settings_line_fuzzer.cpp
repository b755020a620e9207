// The daemon's settings lines: the line splitter on lines as the reader's
// buffer holds them, then the interval and description rules on the value.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "daemon/settings.h"
#include "daemon/settings_text.h"
#include "daemon/text.h"
#include "fuzz_check.h"
#include "line_buffer.h"

namespace {

const char delimiters[] = "=\r\n";

long long clampToInt(long long value)
{
    return std::min<long long>(std::max<long long>(value, INT_MIN), INT_MAX);
}

// A value above the 32-bit range is held there before and after the
// conversion to seconds, never wrapped.
void checkMinutes(const char *value)
{
    long long expected = clampToInt(clampToInt(std::strtoll(value, nullptr, 10)) * 60);
    FUZZ_CHECK(settings_minutes_to_seconds(value) == expected);
}

// The description as settings_apply stores it: cut to its field, then every
// byte above 'z' but the last becomes '_'.
void checkDescription(const char *value)
{
    char description[sizeof settings.description];
    text_copy(description, sizeof description, value);
    size_t length = std::strlen(description);
    FUZZ_CHECK(length < sizeof description && std::strncmp(description, value, length) == 0);
    settings_clean_description(description);
    FUZZ_CHECK(std::strlen(description) == length);
    for (size_t i = 0; i < length; i++) {
        unsigned char was = static_cast<unsigned char>(value[i]);
        char expected = i + 1 < length && was > 'z' ? '_' : value[i];
        FUZZ_CHECK(description[i] == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char line[SETTINGS_LINE_SIZE];
    fillLineBuffer(line, data, size);
    const std::string original = line;

    char *value = nullptr;
    settings_keyword keyword = settings_split_line(line, &value);
    if (keyword == SETTINGS_NONE)
        return 0;

    // The value is the second token: not empty, no delimiter, in place in the line.
    FUZZ_CHECK(value > line && value < line + original.size());
    size_t valueLength = std::strlen(value);
    FUZZ_CHECK(valueLength > 0 && std::strcspn(value, delimiters) == valueLength);
    FUZZ_CHECK(original.compare(value - line, valueLength, value) == 0);
    // The key is the first token and holds the keyword, but no earlier one.
    const char *key = line + original.find_first_not_of(delimiters);
    FUZZ_CHECK(key < value && std::strstr(key, settings_keyword_name(keyword)) != nullptr);
    for (int k = 0; k < keyword; k++)
        FUZZ_CHECK(std::strstr(key, settings_keyword_name(static_cast<settings_keyword>(k))) == nullptr);

    checkMinutes(value);
    checkDescription(value);
    return 0;
}
