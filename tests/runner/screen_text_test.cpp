// Texts made safe to draw: lines of valid UTF-8 without control characters, and
// cutting the last character off a line.
#include <gtest/gtest.h>

#include "runner/screen_text.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ScreenText, LinesAreValidUtf8WithoutControlCharacters)
{
    const struct {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {""}},
        {"Devices: 36", {"Devices: 36"}},
        {"Quintara\n\nDevices: ", {"Quintara", "", "Devices: "}},
        {"a\tb\rc\x7f"
         "d",
         {"a b c d"}},
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x80\xa6 \xf0\x9f\x93\xba",
         {"Gr\xc3\xbc\xc3\x9f"
          "e \xe2\x80\xa6 \xf0\x9f\x93\xba"}},
        {"\xc2\x85x", {" x"}},                                                       // C1 control
        {"a\xffz", {"a\xef\xbf\xbdz"}},                                              // no UTF-8 byte
        {"\xc3", {"\xef\xbf\xbd"}},                                                  // cut short
        {"\xc0\xaf", {"\xef\xbf\xbd\xef\xbf\xbd"}},                                  // overlong
        {"\xed\xa0\x80", {"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}},                  // surrogate
        {"\xf4\x90\x80\x80", {"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}},  // above U+10FFFF
    };
    for (const auto &c : cases)
        EXPECT_EQ(runner::displayLines(c.text), c.lines) << c.text;
}

TEST(ScreenText, WithoutLastCharacterRemovesWholeCharacters)
{
    const struct {
        std::string line, shorter;
    } cases[] = {
        {"", ""}, {"ab", "a"}, {"a\xc3\xbc", "a"}, {"\xe2\x80\xa6", ""}, {"x\xf0\x9f\x93\xba", "x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(runner::withoutLastCharacter(c.line), c.shorter) << c.line;
}

}  // namespace
