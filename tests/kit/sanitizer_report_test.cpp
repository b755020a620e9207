// Finding a sanitizer's report in a program's error output: the line it
// begins with, or nothing.
#include <gtest/gtest.h>

#include <string>

#include "support/sanitizer_report.h"

namespace {

TEST(SanitizerReport, GivesTheFirstReportsFirstLine)
{
    // The output is before + line + after; line is what must be found.
    const struct {
        const char *before;
        const char *line;  // "": no report
        const char *after;
    } cases[] = {
        {"", "", ""},
        {"ERROR Could not open configuration file\n", "", ""},
        {"the sanitizer build\n", "", ""},  // a name in lower case is no report
        {"start\n", "==41==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020", "\nREAD of size 1\n"},
        {"", "==42==ERROR: LeakSanitizer: detected memory leaks", "\n\nDirect leak of 16 byte(s)\n"},
        {"start\n", "window.cpp:12:7: runtime error: signed integer overflow", "\nend\n"},
        {"", "list.cpp:3:1: runtime error: load of null pointer", "\n==43==ERROR: AddressSanitizer: SEGV\n"},
        {"last line\n", "==44==ERROR: AddressSanitizer: SEGV on unknown address", ""},
    };
    for (const auto &c : cases) {
        std::string text = std::string(c.before) + c.line + c.after;
        EXPECT_EQ(kit::sanitizerReport(text), c.line) << text;
    }
}

}  // namespace
