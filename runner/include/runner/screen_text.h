// Texts of the display list made safe to draw: the lines of a text in valid UTF-8
// without control characters, since a text can hold any bytes a server sent.
#pragma once

#include <string>
#include <vector>

namespace runner {

// The lines of text (split at line feeds), each valid UTF-8: a byte that starts no
// valid character becomes U+FFFD, and every other control character (C0, DEL, C1)
// a space.
std::vector<std::string> displayLines(const std::string &text);

// line without its last UTF-8 character (line is valid UTF-8).
std::string withoutLastCharacter(const std::string &line);

}  // namespace runner
