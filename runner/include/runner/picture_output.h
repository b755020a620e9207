// The runner's screens as pictures: each screen it shows is written as a 720 x 576
// PNG, DIR/NNN-STEP.png, numbered in order and named after its step.
#pragma once

#include <memory>
#include <string>

#include "runner/screen_output.h"

namespace runner {

// The file name of the number-th picture, for the screen that label names:
// "000-start.png", "004-green.png", "007-text-ab.png", "012-sleep-200.png".
std::string pictureName(int number, const std::string &label);

// An output that writes the pictures into dir, which must exist; a picture that
// cannot be written is reported on standard error.
std::unique_ptr<ScreenOutput> makePictureOutput(const std::string &dir);

}  // namespace runner
