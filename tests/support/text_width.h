// The width of a line of text as the runner's pictures draw it, for tests that
// check whether a text fits the area the screen gives it.
#pragma once

#include <string>

namespace kit {

// The advance of line (UTF-8, one line) in DejaVu Sans at pixelSize, unhinted
// as the runner's pictures lay texts out, in pixels.
double drawnTextWidth(const std::string &line, double pixelSize);

// Frees the font caches of cairo and fontconfig that measuring filled, so that
// a leak checker finds none: for a test's TearDown, once nothing is measured.
void releaseTextFonts();

}  // namespace kit
