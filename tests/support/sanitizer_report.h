// sanitizerReport: for tests that run the product as a process, whether its
// error output holds a report of AddressSanitizer, LeakSanitizer or
// UndefinedBehaviorSanitizer (under the sanitizer build it must hold none).
#pragma once

#include <string>

namespace kit {

// The line where the first sanitizer report in text begins, "" when there is
// none: meant for EXPECT_EQ(kit::sanitizerReport(err), ""), so that a failure
// shows what the sanitizer found.
std::string sanitizerReport(const std::string &text);

}  // namespace kit
