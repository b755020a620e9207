// Draws the display list with cairo: rectangles as they are, frames two pixels wide
// (one-pixel lines flicker on an interlaced television), texts in DejaVu Sans at the
// size the widget asked for, fitted into their area.
#include "runner/screen_picture.h"

#include <algorithm>
#include <cstdio>
#include <fontconfig/fontconfig.h>

#include "runner/screen_text.h"

namespace runner {

namespace {

const char *const fontFamily = "DejaVu Sans";  // found through fontconfig
const int defaultFontSize = 20;                // pixels, when an item carries none
const double frameWidth = 2;                   // pixels
const double widestPadding = 6;                // pixels between a text and its area's sides, when it fits
const double fieldPadding = 3;                 // the least for texts in fields, clear of their frames
const double narrowest = 0.85;                 // a text too wide is narrowed to this share at most,
const double smallest = 0.85;                  // and then made smaller down to this share of its size
const int linePitchExtra = 6;                  // pixels between lines beyond the font size, as the host lays out boxes

void setColour(cairo_t *cr, gColor colour)
{
    cairo_set_source_rgb(cr, ((colour.rgb >> 16) & 0xff) / 255.0, ((colour.rgb >> 8) & 0xff) / 255.0,
                         (colour.rgb & 0xff) / 255.0);
}

void clipTo(cairo_t *cr, const eRect &area)
{
    cairo_rectangle(cr, area.left(), area.top(), area.width(), area.height());
    cairo_clip(cr);
}

void setFontSize(cairo_t *cr, double size, double narrowing)
{
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, size * narrowing, size);
    cairo_set_font_matrix(cr, &matrix);
}

double advance(cairo_t *cr, const std::string &text)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// A line of text as it is drawn: the words, and how wide they are.
struct FittedLine {
    std::string text;
    double width;
};

// The line as it fits into width: at its size if it can, else narrowed a little
// (its letters keep their height, so it still matches its neighbours), else also
// smaller, else cut with an ellipsis. natural is the line's width at size, with
// that size set on cr. Leaves the chosen font matrix set on cr.
FittedLine fitLine(cairo_t *cr, const std::string &line, double size, double natural, double width)
{
    double wide = natural;
    if (wide <= width)
        return {line, wide};
    double share = width / wide * 0.999;  // just inside, whatever the rounding
    double narrowing = std::max(narrowest, share);
    double smaller = size * std::max(smallest, share / narrowing);
    setFontSize(cr, smaller, narrowing);
    wide = advance(cr, line);
    if (wide <= width)
        return {line, wide};
    const std::string ellipsis = "\xe2\x80\xa6";
    std::string cut = line;
    while (!cut.empty() && advance(cr, cut + ellipsis) > width)
        cut = withoutLastCharacter(cut);
    return {cut + ellipsis, advance(cr, cut + ellipsis)};
}

void drawText(cairo_t *cr, const gCanvasItem &item)
{
    const eRect &area = item.area;
    double size = item.fontSize > 0 ? item.fontSize : defaultFontSize;
    double pitch = size + linePitchExtra;
    // A label stands on the window's background and may use its whole area; a text in
    // a field keeps clear of the field's frame.
    bool label = item.source == "eLabel";
    double leastPadding = label ? 0 : fieldPadding;
    std::vector<std::string> lines = displayLines(item.text);

    cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    setFontSize(cr, size, 1);
    cairo_text_extents_t capital;
    cairo_text_extents(cr, "H", &capital);
    // Where the first line's middle lies: a text that fills a paragraph starts at the
    // top; a label sits where the text of the field beside it sits (labels are placed
    // five pixels lower than fields of their height); every other text is centred.
    bool paragraph = lines.size() > 1 || area.height() >= 2 * pitch;
    double middle = paragraph ? area.top() + pitch / 2
                    : label   ? area.top() + size / 2
                              : area.top() + area.height() / 2.0;
    clipTo(cr, area);
    setColour(cr, item.colour);
    for (const std::string &line : lines) {
        setFontSize(cr, size, 1);
        double natural = advance(cr, line);
        double padding = std::max(leastPadding, std::min(widestPadding, (area.width() - natural) / 2));
        FittedLine shown = fitLine(cr, line, size, natural, area.width() - 2 * padding);
        double x = area.left() + padding;
        if (item.align == 1)  // right
            x = area.right() - padding - shown.width;
        else if (item.align == 2)  // centre
            x = area.left() + (area.width() - shown.width) / 2;
        cairo_move_to(cr, x, middle - capital.y_bearing / 2);
        cairo_show_text(cr, shown.text.c_str());
        middle += pitch;
    }
}

void drawFrame(cairo_t *cr, const gCanvasItem &item)
{
    const eRect &area = item.area;
    double inset = frameWidth / 2;
    if (area.width() <= frameWidth || area.height() <= frameWidth)
        return;
    setColour(cr, item.colour);
    cairo_set_line_width(cr, frameWidth);
    cairo_rectangle(cr, area.left() + inset, area.top() + inset, area.width() - frameWidth, area.height() - frameWidth);
    cairo_stroke(cr);
}

}  // namespace

void drawItems(cairo_t *cr, const std::vector<gCanvasItem> &items)
{
    cairo_save(cr);
    clipTo(cr, eRect(0, 0, gCanvas::width, gCanvas::height));
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // Unrounded advances: a narrowed text is as wide as computed, at any scale.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    for (const gCanvasItem &item : items) {
        if (item.clip.isEmpty())
            continue;  // its widget lies outside its parent
        cairo_save(cr);
        clipTo(cr, item.clip);
        switch (item.kind) {
        case gCanvasItem::Fill:
            setColour(cr, item.colour);
            cairo_rectangle(cr, item.area.left(), item.area.top(), item.area.width(), item.area.height());
            cairo_fill(cr);
            break;
        case gCanvasItem::Frame:
            drawFrame(cr, item);
            break;
        case gCanvasItem::Text:
            drawText(cr, item);
            break;
        }
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

cairo_surface_t *renderPicture(const std::vector<gCanvasItem> &items)
{
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, gCanvas::width, gCanvas::height);
    cairo_t *cr = cairo_create(surface);
    drawItems(cr, items);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

std::string writePng(const std::vector<gCanvasItem> &items, const std::string &path)
{
    cairo_surface_t *surface = renderPicture(items);
    std::string partial = path + ".part";
    cairo_status_t status = cairo_surface_write_to_png(surface, partial.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::remove(partial.c_str());
        return path + ": " + cairo_status_to_string(status);
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return path + ": cannot rename the written picture into place";
    }
    return std::string();
}

void releaseFonts()
{
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace runner
