// The screen laid out as lines of characters, for a person reading the
// runner's output: texts at about the same height on one line, each at the
// column its x position gives; the focused or highlighted entry in brackets,
// and a line whose texts are all highlighted (a list's current row) marked
// with ">" in front.
#pragma once

#include <string>
#include <vector>

#include "host/gcanvas.h"

namespace runner {

// The lines for the texts among items, in drawing order: a text starts a new
// line when it lies more than sameLinePixels above or below the first of the
// line so far (a label sits a little lower than the field beside it). A
// column is pixelsPerColumn wide, counted from the leftmost text.
struct LayoutScale {
    int pixelsPerColumn = 8;  // about one character of the skin's 20-point font
    int sameLinePixels = 9;
};

std::vector<std::string> layoutScreen(const std::vector<gCanvasItem> &items, LayoutScale scale = LayoutScale());

}  // namespace runner
