// Top-level windows: title bar, client area and the standard handling of keys.
#include "host/ewindow.h"

#include "host/eaction.h"
#include "host/eskin.h"
#include "host/gpainter.h"

eWindow::eWindow(int takefocus) : eWidget(nullptr, takefocus)
{
    setName("eWindow");
}

eWindow::~eWindow() = default;

// The client area starts borderWidth to the right of the window's top-left corner and
// titleBarHeight below it. The title bar is the only frame above the client area.
ePoint eWindow::clientOffset() const
{
    return ePoint(borderWidth, titleBarHeight);
}

void eWindow::cmove(ePoint clientPosition)
{
    // A client position is turned into a window position by subtracting clientOffset. For example,
    // with borderWidth 2 and titleBarHeight 20, a client area at (100,100) puts the window at
    // (98,80).
    move(clientPosition - clientOffset());
}

void eWindow::cresize(eSize clientSize)
{
    // The width gains a border on both sides. The height gains the title bar on top and one border
    // at the bottom. For example, a 200x100 client area with border 2 and title bar 20 gives a
    // 204x122 window.
    resize(eSize(clientSize.width() + 2 * borderWidth, clientSize.height() + titleBarHeight + borderWidth));
}

eRect eWindow::getClientRect() const
{
    // This is the inverse of cresize, and its origin is the client area's own top-left corner.
    return eRect(0, 0, getSize().width() - 2 * borderWidth, getSize().height() - titleBarHeight - borderWidth);
}

static std::vector<eWidget *> focusChain(eWidget *tlw)
{
    std::vector<eWidget *> chain;
    // pending works as a stack. Children are pushed in reverse so the first child pops next, which
    // gives a depth-first walk in child order.
    std::vector<eWidget *> pending(tlw->getChildren().rbegin(), tlw->getChildren().rend());
    while (!pending.empty()) {
        eWidget *w = pending.back();
        pending.pop_back();
        if (!w->isShown())
            continue;  // a hidden widget hides its children too
        if (w->wantsFocus())
            chain.push_back(w);
        // A shown widget's children are searched even when the widget itself takes no focus.
        pending.insert(pending.end(), w->getChildren().rbegin(), w->getChildren().rend());
    }
    return chain;
}

static bool moveFocus(eWindow *window, int by)
{
    std::vector<eWidget *> chain = focusChain(window);
    if (chain.empty())
        return false;
    eWidget *focus = window->getFocus();
    int at = -1;
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i] == focus)
            at = int(i);
    // With no focus, or a focus outside the chain, the first chain entry gets the focus whatever
    // the direction. There is no wrap-around: stepping past either end returns false and leaves
    // the focus where it is.
    int next = at < 0 ? 0 : at + by;
    if (next < 0 || next >= int(chain.size()) || next == at)
        return false;
    window->setFocus(chain[size_t(next)]);
    return true;
}

bool eWindow::focusNext()
{
    return moveFocus(this, 1);
}

bool eWindow::focusPrevious()
{
    return moveFocus(this, -1);
}

int eWindow::eventHandler(const eWidgetEvent &event)
{
    eWidget *focus = getFocus();
    if (event.type == eWidgetEvent::evtChar)
        return focus && focus != this ? focus->event(event) : 0;
    if (event.type != eWidgetEvent::evtAction)
        return eWidget::eventHandler(event);

    // The focused widget sees each action first. Only actions it leaves unhandled reach the
    // window's default key handling below.
    if (focus && focus != this && focus->event(event))
        return 1;
    const cursorActions *cursor = i_cursorActions;
    if (event.action == &cursor->cancel) {
        close(0);
        return 1;
    }
    // Returns 1 even when focusPrevious could not move, so the action is not passed on.
    if (event.action == &cursor->up || event.action == &cursor->left) {
        focusPrevious();
        return 1;
    }
    if (event.action == &cursor->down || event.action == &cursor->right) {
        focusNext();
        return 1;
    }
    return 0;
}

void eWindow::redrawWidget(gPainter &painter, const eRect &area)
{
    eSkin *skin = eSkin::getActive();
    painter.setBackgroundColor(skin->queryColor("eWindow.titleBar"));
    // The painter's origin is the client area's corner, so the title bar and border lie at
    // negative coordinates. The whole window is filled in the title-bar colour first, then the
    // client area is filled over it.
    painter.fill(eRect(-borderWidth, -titleBarHeight, area.width() + 2 * borderWidth,
                       area.height() + titleBarHeight + borderWidth));
    painter.setForegroundColor(skin->queryColor("eWindow.title"));
    painter.renderText(eRect(0, -titleBarHeight, area.width(), titleBarHeight), text);
    painter.setBackgroundColor(background);
    painter.fill(area);
    // This leaves the widget's own foreground colour set for whatever the content draws next.
    painter.setForegroundColor(foreground);
}
