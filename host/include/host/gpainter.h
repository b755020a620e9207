// Draws into the screen canvas relative to a widget's client area.
#pragma once

#include "host/estring.h"
#include "host/gcanvas.h"
#include "host/gcolor_font.h"
#include "host/geometry.h"

class eTextPara;

class gPainter {
public:
    // origin: absolute position of the drawing widget's client area; source:
    // the name recorded with every item drawn through this painter.
    gPainter(gCanvas &canvas, ePoint origin, const eString &source);

    void setForegroundColor(gColor colour) { foreground = colour; }
    void setBackgroundColor(gColor colour) { background = colour; }
    gColor getForegroundColor() const { return foreground; }
    gColor getBackgroundColor() const { return background; }
    void setFont(const gFont &f) { font = f; }
    // Whether what follows shows the focus or a list's highlighted entry (set
    // for the focused widget before it draws).
    void setSelected(bool on) { selected = on; }
    // Where the widget may draw, in screen coordinates (recorded with every item).
    void setClip(const eRect &area) { clip = area; }
    eRect getClip() const { return clip; }
    // What is drawn from now on is a popup: over every widget, anywhere on the screen.
    void raise();

    void fill(const eRect &area);   // in the background colour
    void frame(const eRect &area);  // an outline in the foreground colour
    // A one-line text in the foreground colour; align: eTextPara::dir* value.
    void renderText(const eRect &area, const eString &text, int align = 0);
    // Draws the paragraph with its area moved by offset (client coordinates),
    // in the foreground colour.
    void renderPara(eTextPara &para, ePoint offset = ePoint(0, 0));

    ePoint getOrigin() const { return origin; }
    gCanvas &getCanvas() const { return canvas; }
    const eString &getSource() const { return source; }

private:
    gCanvas &canvas;
    ePoint origin;
    eString source;
    gColor foreground = 0xffffff;
    gColor background = 0x000000;
    gFont font;
    bool selected = false;
    eRect clip;
    bool raised = false;
    void add(gCanvasItem &item);
};
