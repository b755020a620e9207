// The off-screen stand-in for the box's on-screen display (720 x 576): it records
// what widgets draw (filled rectangles, frames and texts with positions and colours)
// so that tests and the runner can read the screen.
#pragma once

#include <string>
#include <vector>

#include "host/estring.h"
#include "host/gcolor_font.h"
#include "host/geometry.h"

struct gCanvasItem;

class gCanvas {
public:
    static gCanvas &screen();  // the on-screen display

    // The size of the box's on-screen display, in pixels.
    static constexpr int width = 720;
    static constexpr int height = 576;

    eSize size() const { return eSize(width, height); }
    void clear();
    void add(const gCanvasItem &item);
    // Adds an item of a popup (an open selector's list): popups lie over every
    // widget, so redraw() puts their items after all others.
    void addRaised(const gCanvasItem &item);
    const std::vector<gCanvasItem> &items() const { return drawn; }

    // Clears the canvas and draws every shown top-level widget, oldest first.
    void redraw();

    // Texts drawn by widgets with this source name, in drawing order ("" for all).
    std::vector<eString> texts(const eString &source = eString()) const;

    // One line per item: "text <source> x,y wxh #rrggbb on #rrggbb <align> \"...\""
    // or "fill|frame <source> x,y wxh #rrggbb"; texts escape \n, \" and \\.
    std::string dump() const;
    // Texts only, one a line: "<source> x,y wxh #fg/#bg \"...\"".
    std::string dumpTexts() const;

private:
    std::vector<gCanvasItem> drawn;
    std::vector<gCanvasItem> raised;
};

struct gCanvasItem {
    enum Kind { Fill, Frame, Text };
    Kind kind = Fill;
    eRect area;         // absolute screen coordinates
    gColor colour;      // fill/frame colour, or the text colour
    gColor background;  // for texts: the colour under the text
    eString text;       // for texts
    int align = 0;      // for texts: eTextPara::dir* value
    int fontSize = 0;   // for texts
    eString source;     // name of the widget that drew it ("eStatusBar", "eListBox", ...)
    // Drawn as the focused widget or as the highlighted entry of a list.
    bool selected = false;
    // Where that widget may draw (its own area within its parent's, or the whole
    // screen for a popup): only this part of the item shows on the screen.
    eRect clip{0, 0, gCanvas::width, gCanvas::height};

    // Equal in every field, so that a changed item is drawn again.
    bool operator==(const gCanvasItem &o) const
    {
        return kind == o.kind && area == o.area && colour == o.colour && background == o.background && text == o.text &&
               align == o.align && fontSize == o.fontSize && source == o.source && selected == o.selected &&
               clip == o.clip;
    }
};

inline void gCanvas::clear()
{
    drawn.clear();
    raised.clear();
}

inline void gCanvas::add(const gCanvasItem &item)
{
    drawn.push_back(item);
}

inline void gCanvas::addRaised(const gCanvasItem &item)
{
    raised.push_back(item);
}
