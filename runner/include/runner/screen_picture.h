// The screen as a picture: draws the canvas's display list (filled areas, frames and
// texts) with cairo, in DejaVu Sans, the way a television shows the box's menus.
#pragma once

#include <cairo.h>
#include <string>
#include <vector>

#include "host/gcanvas.h"

namespace runner {

// Draws items (screen coordinates) onto cr, over black; the caller's transformation
// maps the 720 x 576 screen onto its target, so a window can show it at any scale.
void drawItems(cairo_t *cr, const std::vector<gCanvasItem> &items);

// A 720 x 576 picture (CAIRO_FORMAT_RGB24) of items; cairo_surface_destroy() it.
cairo_surface_t *renderPicture(const std::vector<gCanvasItem> &items);

// Writes the picture of items to path as a PNG. The file appears whole or not at all
// (written beside it, then renamed), so a reader never sees half a picture. Returns
// an empty text, or what went wrong.
std::string writePng(const std::vector<gCanvasItem> &items, const std::string &path);

// Frees the font caches of cairo and fontconfig; call once no picture is drawn any more.
void releaseFonts();

}  // namespace runner
