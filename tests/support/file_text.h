// Whole files as text, for tests and benchmarks that set up files or read
// back what a program wrote.
#pragma once

#include <string>

namespace kit {

// The file's bytes; "" when it cannot be read.
std::string readFile(const std::string &path);

// Replaces the file's bytes through a temporary name beside it, so that a
// reader sees the old text or the new one, never a part; throws
// std::runtime_error when it cannot.
void writeFile(const std::string &path, const std::string &text);

// The lines of `text` that start with `word` followed by a blank, such as a
// log's lines for one client address.
int linesStartingWith(const std::string &text, const std::string &word);

}  // namespace kit
