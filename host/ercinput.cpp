// Remote-control input: turns key names into action events for the window that
// has the user's attention.
#include "host/ercinput.h"

#include "host/eaction.h"
#include "host/ewidget.h"

const eAction *eRCInput::actionForKey(const eString &keyName)
{
    if (eAction *a = i_shortcutActions->map.findAction(keyName))
        return a;
    return i_cursorActions->map.findAction(keyName);
}

eWidget *eRCInput::target()
{
    if (eWidget *holder = eWidget::keyHolder())
        return holder;
    auto shown = eWidget::shownTopLevels();
    return shown.empty() ? nullptr : shown.back();
}

bool eRCInput::pressKey(const eString &keyName)
{
    const eAction *action = actionForKey(keyName);
    eWidget *window = target();
    if (!action || !window)
        return false;
    // Colour keys reach only windows that asked for them; cursor keys reach every window.
    if (&action->getMap() != &i_cursorActions->map && !window->hasActionMap(&action->getMap()))
        return true;
    window->event(eWidgetEvent(eWidgetEvent::evtAction, action));
    return true;
}

bool eRCInput::typeText(const eString &text)
{
    eWidget *window = target();
    if (!window)
        return false;
    for (unsigned char c : text)
        window->event(eWidgetEvent(eWidgetEvent::evtChar, int(c)));
    return true;
}
