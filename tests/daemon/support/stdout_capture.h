// Captures what the code under test writes to file descriptor 1 (the daemon
// writes its log there directly, not through stdio).
#pragma once

#include <string>

class StdoutCapture {
public:
	StdoutCapture();    // redirects descriptor 1 into a temporary file
	~StdoutCapture();   // puts descriptor 1 back
	std::string text(); // everything written so far
private:
	int saved_ = -1;
	int file_ = -1;
};
