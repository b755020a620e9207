// The runner's key script: blank-separated steps, '#' to the end of a line is a comment.
#pragma once

#include <string>
#include <vector>

namespace runner {

// Splits script text into steps.
std::vector<std::string> splitSteps(const std::string &text);

// Whether step is one the runner knows: a key name (red, green, yellow, blue, up,
// down, left, right, ok, cancel, help), "backspace", "text:<characters>", "wait",
// "sleep:<milliseconds>" or "print".
bool isKnownStep(const std::string &step);

}  // namespace runner
