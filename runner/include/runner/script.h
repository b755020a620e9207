// The runner's key script: blank-separated steps, '#' to the end of a line is a comment.
#pragma once

#include <string>
#include <vector>

#include "runner/step.h"

namespace runner {

// The steps of script text, in order; words that are no step are left out and
// listed in unknown.
std::vector<Step> readSteps(const std::string &text, std::vector<std::string> *unknown);

}  // namespace runner
