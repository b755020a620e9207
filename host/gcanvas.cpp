// The screen canvas: redrawing all shown windows and reading back what they drew.
#include "host/gcanvas.h"

#include <cstdio>

#include "host/ewidget.h"
#include "host/gpainter.h"

gCanvas &gCanvas::screen()
{
    // A function-local static, so it is created on the first call and the same canvas is returned
    // every time.
    static gCanvas canvas;
    return canvas;
}

void gCanvas::redraw()
{
    clear();
    gPainter painter(*this, ePoint(0, 0), "screen");
    for (eWidget *w : eWidget::shownTopLevels())
        w->paint(painter);
    // Raised items are appended after every ordinary item of this redraw, so they come last in
    // drawing order. Clearing them afterwards means the next redraw holds only what it raises
    // itself.
    drawn.insert(drawn.end(), raised.begin(), raised.end());
    raised.clear();
}

std::vector<eString> gCanvas::texts(const eString &source) const
{
    std::vector<eString> found;
    // An empty source matches text from every painter; otherwise the source name must match
    // exactly.
    for (const gCanvasItem &item : drawn)
        if (item.kind == gCanvasItem::Text && (source.empty() || item.source == source))
            found.push_back(item.text);
    return found;
}

namespace {
// Escapes newline, double quote and backslash so each item fits on one dump line. For example, a"b
// plus a newline becomes "a\"b\n". Other characters pass unchanged.
std::string quoted(const eString &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

std::string place(const eRect &r)
{
    char buffer[64];
    // Formats as "left,top widthxheight", for example 10,20 300x40.
    std::snprintf(buffer, sizeof buffer, "%d,%d %dx%d", r.left(), r.top(), r.width(), r.height());
    return buffer;
}

std::string colour(gColor c)
{
    char buffer[16];
    // Hexadecimal, zero-padded to at least six digits.
    std::snprintf(buffer, sizeof buffer, "#%06x", unsigned(c.rgb));
    return buffer;
}

const char *alignName(int align)
{
    static const char *const names[] = {"left", "right", "center", "block"};
    // Any alignment outside 0 to 3 prints as "left", the same as 0.
    return align >= 0 && align < 4 ? names[align] : "left";
}
}  // namespace

std::string gCanvas::dump() const
{
    std::string out;
    // Writes one line per drawn item, in drawing order.
    for (const gCanvasItem &item : drawn) {
        switch (item.kind) {
        case gCanvasItem::Fill:
            out += "fill " + item.source + " " + place(item.area) + " " + colour(item.colour) + "\n";
            break;
        case gCanvasItem::Frame:
            out += "frame " + item.source + " " + place(item.area) + " " + colour(item.colour) + "\n";
            break;
        case gCanvasItem::Text:
            out += "text " + item.source + " " + place(item.area) + " " + colour(item.colour) + " on " +
                   colour(item.background) + " " + alignName(item.align) + " " + quoted(item.text) + "\n";
            break;
        }
    }
    return out;
}

std::string gCanvas::dumpTexts() const
{
    std::string out;
    // Writes only text items, with foreground and background joined by a slash.
    for (const gCanvasItem &item : drawn)
        if (item.kind == gCanvasItem::Text)
            out += item.source + " " + place(item.area) + " " + colour(item.colour) + "/" + colour(item.background) +
                   " " + quoted(item.text) + "\n";
    return out;
}
