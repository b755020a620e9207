// The one-line text input: typed characters are filtered by the usable set.
#include "host/etextinputfield.h"

#include "host/eskin.h"
#include "host/gpainter.h"

eTextInputField::eTextInputField(eWidget *parent, eLabel *descr, eWidget *help, const char *deco)
    : eButton(parent, descr, 1, deco),
      helpwidget(help)
{
    // Unlike other buttons, an input field draws its text at align 0.
    align = 0;
}

void eTextInputField::setUseableChars(const char *chars)
{
    // Null is stored as an empty set, which the handler reads as printable ASCII only.
    useable = chars ? chars : "";
}

int eTextInputField::eventHandler(const eWidgetEvent &event)
{
    // Events other than characters go to the button, so OK still emits selected.
    if (event.type != eWidgetEvent::evtChar)
        return eButton::eventHandler(event);
    int c = event.character;
    // Backspace removes the last byte, which is only part of a multibyte character.
    if (c == 8) {
        if (!text.empty())
            text.pop_back();
        return 1;
    }
    // With useable set to "0123456789" and maxChars 4, typing "12a345" leaves "1234". A maxChars
    // of 0 means no limit.
    bool allowed =
        useable.empty() ? (c >= 32 && c < 127) : (c > 0 && c < 256 && useable.find(char(c)) != eString::npos);
    if (allowed && (maxChars == 0 || int(text.size()) < maxChars))
        text.push_back(char(c));
    return 1;  // a character for this field that it does not take is dropped
}

// Unlike eButton, an unfocused field always uses the skin's button colour, even if its own
// background was set.
void eTextInputField::redrawWidget(gPainter &painter, const eRect &area)
{
    eSkin *skin = eSkin::getActive();
    if (hasFocus()) {
        painter.setBackgroundColor(skin->queryColor("global.selected.background"));
        painter.setForegroundColor(skin->queryColor("global.selected.foreground"));
    } else {
        painter.setBackgroundColor(skin->queryColor("eButton.background"));
    }
    painter.fill(area);
    painter.renderText(area, text, align);
    eDecoWidget::redrawWidget(painter, area);
}
