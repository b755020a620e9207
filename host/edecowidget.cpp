// Skin decorations: a frame drawn around widgets whose decoration the skin knows.
#include "host/edecowidget.h"

#include "host/eskin.h"
#include "host/gpainter.h"

// Draws a frame in the skin's frame colour around the widget, but only after loadDeco has found
// that the active skin knows its decoration.
eDecoWidget::eDecoWidget(eWidget *parent, int takefocus, const char *deco) : eWidget(parent, takefocus), strDeco(deco)
{
    setName(deco);
}

int eDecoWidget::loadDeco()
{
    decoLoaded = eSkin::getActive()->knowsDeco(strDeco);
    return decoLoaded ? 0 : -1;
}

void eDecoWidget::redrawWidget(gPainter &painter, const eRect &area)
{
    if (!decoLoaded)
        return;
    // The painter's colour is restored so that drawing after the frame keeps its own colour.
    gColor saved = painter.getForegroundColor();
    painter.setForegroundColor(eSkin::getActive()->queryColor("global.deco.frame"));
    painter.frame(area);
    painter.setForegroundColor(saved);
}
