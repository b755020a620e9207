// Measuring texts with cairo in the font and with the options of the runner's pictures.
#include "support/text_width.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace kit {

double drawnTextWidth(const std::string &line, double pixelSize)
{
    // A 1×1 surface is enough because text is only measured, never drawn.
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t *cr = cairo_create(surface);
    cairo_font_options_t *options = cairo_font_options_create();
    // Gray antialiasing, slight hinting and hint metrics off match the runner's pictures, so
    // advances stay unhinted and fractional.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, pixelSize);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, line.c_str(), &extents);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // x_advance, unlike the ink width, is where the next text would start, and it counts trailing
    // spaces.
    return extents.x_advance;
}

void releaseTextFonts()
{
    // Both calls drop process-wide state, so every cairo or fontconfig use in the process must be
    // finished before this runs.
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace kit
