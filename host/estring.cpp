// Number formatting for the host string type, and its rule for control characters.
#include "host/estring.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

// A base outside 2..36 becomes 10. Digits are prepended from the lowest up: setNum(-255, 16) gives
// "-ff".
eString &eString::setNum(int value, int base)
{
    if (base < 2 || base > 36)
        base = 10;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Work in unsigned so that INT_MIN has a magnitude.
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    std::string out;
    do {
        out.insert(out.begin(), digits[magnitude % unsigned(base)]);
        magnitude /= unsigned(base);
    } while (magnitude);
    if (value < 0)
        out.insert(out.begin(), '-');
    assign(out);
    return *this;
}

// The text is formatted twice, first to measure the length and then into a buffer of that size.
// va_copy is needed because the first pass uses up args. A formatting error leaves the string
// empty.
eString &eString::sprintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        clear();
        return *this;
    }
    std::vector<char> buffer(size_t(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    va_end(again);
    assign(buffer.data(), size_t(length));
    return *this;
}

// Returns the byte length of a control character at at, which must be less than text.size(). It is
// 1 for C0 characters and DEL, 2 for a UTF-8 encoded C1 character (0xc2 followed by 0x80 to 0x9f),
// and 0 for anything else.
size_t controlCharacterLength(const std::string &text, size_t at)
{
    auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7f)
        return 1;
    if (c == 0xc2 && at + 1 < text.size()) {
        auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9f)
            return 2;
    }
    return 0;
}
