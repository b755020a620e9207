// Cleaning a display-list text into lines of valid UTF-8 for drawing.
#include "runner/screen_text.h"

#include "host/estring.h"

namespace runner {

namespace {

const char *const replacement = "\xef\xbf\xbd";  // U+FFFD

// The length of the valid UTF-8 character at text[at], or 0 (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF).
size_t characterLength(const std::string &text, size_t at)
{
    auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    unsigned first = byte(at);
    if (first < 0x80)
        return 1;
    size_t length;
    unsigned low = 0x80, high = 0xbf;  // the allowed range of the second byte
    if (first >= 0xc2 && first <= 0xdf)
        length = 2;
    else if (first >= 0xe0 && first <= 0xef) {
        length = 3;
        if (first == 0xe0)
            low = 0xa0;
        if (first == 0xed)
            high = 0x9f;
    } else if (first >= 0xf0 && first <= 0xf4) {
        length = 4;
        if (first == 0xf0)
            low = 0x90;
        if (first == 0xf4)
            high = 0x8f;
    } else
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf)
            return 0;
    return length;
}

}  // namespace

std::vector<std::string> displayLines(const std::string &text)
{
    std::vector<std::string> lines(1);
    for (size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '\n') {
            lines.emplace_back();
            ++at;
        } else if (size_t control = controlCharacterLength(text, at)) {
            lines.back() += ' ';
            at += control;
        } else if (size_t length = characterLength(text, at)) {
            lines.back().append(text, at, length);
            at += length;
        } else {
            lines.back() += replacement;
            ++at;
        }
    }
    return lines;
}

std::string withoutLastCharacter(const std::string &line)
{
    size_t end = line.size();
    while (end > 0 && (static_cast<unsigned char>(line[end - 1]) & 0xc0) == 0x80)
        --end;
    return line.substr(0, end > 0 ? end - 1 : 0);
}

}  // namespace runner
