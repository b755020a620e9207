// OutputCapture: what the code under test writes to standard output or
// standard error while the object lives, taken at the descriptor (the daemon
// writes its log to descriptor 1 directly, the host its debug lines through
// stdio to stderr).
#pragma once

#include <string>

namespace kit {

class OutputCapture {
public:
    explicit OutputCapture(int descriptor);  // redirects it into a temporary file
    ~OutputCapture();                        // puts the descriptor back
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;

    std::string text();  // everything written so far, stdio's buffers included

private:
    int descriptor;
    int saved = -1;
    int file = -1;
};

// The two streams a test captures.
class StdoutCapture : public OutputCapture {
public:
    StdoutCapture() : OutputCapture(1) {}
};

class StderrCapture : public OutputCapture {
public:
    StderrCapture() : OutputCapture(2) {}
};

}  // namespace kit
