// The host's string type: a std::string with number formatting in place.
#pragma once

#include <string>

class eString : public std::string {
public:
    eString() = default;
    eString(const char *text) : std::string(text ? text : "") {}
    eString(const char *text, size_type length) : std::string(text, length) {}
    eString(size_type count, char c) : std::string(count, c) {}
    eString(const std::string &text) : std::string(text) {}
    eString(std::string &&text) : std::string(std::move(text)) {}

    // Equality with a C string (null counts as empty), inline so that a comparison
    // with a literal costs neither a call nor a run-time length.
    bool operator==(const char *other) const
    {
        size_type length = other ? traits_type::length(other) : 0;
        return size() == length && (length == 0 || traits_type::compare(data(), other, length) == 0);
    }
    bool operator!=(const char *other) const { return !(*this == other); }

    // Replaces the contents with value written in base (2 to 36, digits then
    // lower-case letters; a negative value gets a leading '-'). Returns *this.
    eString &setNum(int value, int base = 10);

    // Replaces the contents with the printf-style formatted text. Returns *this.
    eString &sprintf(const char *format, ...) __attribute__((format(printf, 2, 3)));
};

// The length of the control character at text[at]: 1 for C0 and DEL, 2 for C1 in
// its UTF-8 form (0xc2 0x80 to 0xc2 0x9f); 0 for anything else. Texts a server
// sent show these as blanks, so that they cannot move a cursor or start an
// escape sequence where they are shown.
size_t controlCharacterLength(const std::string &text, size_t at);
