// The painter: records what a widget draws into the canvas, in screen coordinates.
#include "host/gpainter.h"

#include "host/etextpara.h"

gPainter::gPainter(gCanvas &target, ePoint originPoint, const eString &sourceName)
    : canvas(target),
      origin(originPoint),
      source(sourceName),
      clip(ePoint(0, 0), target.size())
{
}

void gPainter::fill(const eRect &area)
{
    gCanvasItem item;
    item.kind = gCanvasItem::Fill;
    // Callers give areas relative to the painter's origin; they are stored in screen coordinates.
    item.area = area.translated(origin);
    // Fills use the background colour, while frames and text use the foreground.
    item.colour = background;
    item.source = source;
    add(item);
}

void gPainter::frame(const eRect &area)
{
    gCanvasItem item;
    item.kind = gCanvasItem::Frame;
    item.area = area.translated(origin);
    item.colour = foreground;
    item.source = source;
    add(item);
}

void gPainter::renderText(const eRect &area, const eString &text, int align)
{
    gCanvasItem item;
    item.kind = gCanvasItem::Text;
    item.area = area.translated(origin);
    item.colour = foreground;
    item.background = background;
    item.text = text;
    item.align = align;
    item.fontSize = font.pointSize;
    item.source = source;
    add(item);
}

void gPainter::renderPara(eTextPara &para, ePoint offset)
{
    gCanvasItem item;
    item.kind = gCanvasItem::Text;
    // The paragraph's area is shifted first by offset and then by the painter's origin.
    item.area = para.getArea().translated(offset).translated(origin);
    item.colour = foreground;
    item.background = background;
    item.text = para.getText();
    item.align = para.getAlignment();
    // Uses the paragraph's own font size when it has a font, otherwise the painter's current one.
    item.fontSize = para.hasFont() ? para.getFont().pointSize : font.pointSize;
    item.source = source;
    add(item);
}

void gPainter::raise()
{
    // Every later item from this painter goes to the canvas's raised list, and the clip widens to
    // the whole canvas. Nothing shown here clears raised.
    raised = true;
    clip = eRect(ePoint(0, 0), canvas.size());
}

void gPainter::add(gCanvasItem &item)
{
    // selected and clip are copied when the item is added, so changing them later does not alter
    // items already recorded.
    item.selected = selected;
    item.clip = clip;
    if (raised)
        canvas.addRaised(item);
    else
        canvas.add(item);
}
