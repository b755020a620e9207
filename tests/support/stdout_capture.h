// StdoutCapture: what the code under test writes to file descriptor 1 while
// the object lives (the daemon writes its log there directly, not through
// stdio).
#pragma once

#include <string>

namespace kit {

class StdoutCapture {
public:
    StdoutCapture();   // redirects descriptor 1 into a temporary file
    ~StdoutCapture();  // puts descriptor 1 back
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    std::string text();  // everything written so far

private:
    int saved = -1;
    int file = -1;
};

}  // namespace kit
