// The host string: numbers in a base, and printf-style formatting.
#include <gtest/gtest.h>

#include <climits>

#include "host/estring.h"

// Each case starts from "old", so a result equal to the text shows that setNum replaces the
// contents rather than appending. INT_MIN is the one value whose negation does not fit an int, and
// base 36 needs letters up to z for 35.
TEST(EString, SetNumWritesTheNumberInTheBase)
{
    const struct {
        int value, base;
        const char *text;
    } cases[] = {
        {0, 10, "0"},    {7, 10, "7"},  {-42, 10, "-42"}, {INT_MAX, 10, "2147483647"}, {INT_MIN, 10, "-2147483648"},
        {255, 16, "ff"}, {5, 2, "101"}, {35, 36, "z"}};
    for (const auto &c : cases)
        EXPECT_EQ(eString("old").setNum(c.value, c.base), c.text) << c.value << " base " << c.base;
}

TEST(EString, SprintfReplacesTheContents)
{
    // Each sprintf discards what the string held before. The 5000-character argument checks that
    // the output is not cut at a fixed buffer size: 5000 x's and "!" give 5001.
    eString s("old text");
    EXPECT_EQ(s.sprintf("unknown error %d", -1), "unknown error -1");
    EXPECT_EQ(s.sprintf("%dd %02dh %02dm", 1, 1, 1), "1d 01h 01m");
    std::string big(5000, 'x');
    EXPECT_EQ(s.sprintf("%s!", big.c_str()).size(), 5001u);
}

TEST(EString, ComparesWithACString)
{
    const struct {
        eString text;
        const char *other;
        bool equal;
    } cases[] = {{"user", "user", true},   {"user", "users", false},
                 {"users", "user", false}, {"list-a", "list-b", false},
                 {"", "", true},           {"", nullptr, true},  // null counts as empty, as in the constructor
                 {"x", nullptr, false},    {eString("a\0b", 3), "a", false}};
    // Both operators are checked for every case, so != must be the exact negation of ==. The
    // three-byte "a\0b" must differ from "a", so the comparison uses the whole length and does not
    // stop at the embedded NUL.
    for (const auto &c : cases) {
        EXPECT_EQ(c.text == c.other, c.equal) << c.text << " == " << (c.other ? c.other : "(null)");
        EXPECT_EQ(c.text != c.other, !c.equal) << c.text << " != " << (c.other ? c.other : "(null)");
    }
}
