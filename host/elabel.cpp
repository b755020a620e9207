// Labels, buttons and the status line: widgets that show one text.
#include "host/elabel.h"

#include "host/eaction.h"
#include "host/ebutton.h"
#include "host/eskin.h"
#include "host/estatusbar.h"
#include "host/gpainter.h"

eLabel::eLabel(eWidget *parent, int labelFlags, int takefocus, const char *deco)
    : eDecoWidget(parent, takefocus, deco),
      flags(labelFlags)
{
}

// The area is filled only when a background colour was set on this widget; otherwise only the text
// is drawn over whatever is already there.
void eLabel::redrawWidget(gPainter &painter, const eRect &area)
{
    if (backgroundSet)
        painter.fill(area);
    painter.renderText(area, text, align);
    // The decoration is drawn after the fill and the text, so it lies on top of both.
    eDecoWidget::redrawWidget(painter, area);
}

eButton::eButton(eWidget *parent, eLabel *description, int takefocus, const char *deco)
    : eLabel(parent, 0, takefocus, deco),
      descr(description)
{
    align = 2;  // button texts are centred
}

// Only the OK cursor action is taken here: it emits selected and consumes the event. Every other
// event, including other actions, goes on to the label's handler.
int eButton::eventHandler(const eWidgetEvent &event)
{
    if (event.type == eWidgetEvent::evtAction && event.action == &i_cursorActions->ok) {
        selected.emit();
        return 1;
    }
    return eLabel::eventHandler(event);
}

// Focus colours win over any background set on the button. Without focus, a button with its own
// background keeps the painter's background from paint(); otherwise the skin's button colour is
// used.
void eButton::redrawWidget(gPainter &painter, const eRect &area)
{
    eSkin *skin = eSkin::getActive();
    if (hasFocus()) {
        painter.setBackgroundColor(skin->queryColor("global.selected.background"));
        painter.setForegroundColor(skin->queryColor("global.selected.foreground"));
    } else if (!backgroundSet) {
        painter.setBackgroundColor(skin->queryColor("eButton.background"));
    }
    painter.fill(area);
    painter.renderText(area, text, align);
    eDecoWidget::redrawWidget(painter, area);
}

eStatusBar::eStatusBar(eWidget *parent, const char *deco) : eLabel(parent, 0, 0, deco)
{
    // Setting backgroundSet makes eLabel::redrawWidget fill the bar with this colour before
    // drawing the text.
    background = eSkin::getActive()->queryColor("eStatusBar.background");
    backgroundSet = true;
}
