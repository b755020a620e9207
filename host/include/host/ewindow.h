// A top-level window with a title bar and the standard window handling of keys.
#pragma once

#include "host/ewidget.h"

class eWindow : public eWidget {
public:
    enum { titleBarHeight = 30, borderWidth = 2 };
    explicit eWindow(int takefocus = 0);
    ~eWindow() override;

    // Place and size the client area (the part below the title bar).
    void cmove(ePoint clientPosition);
    void cresize(eSize clientSize);
    eRect getClientRect() const override;
    void addActionMap(eActionMap *map) { eWidget::addActionMap(map); }

    // Standard handling of an action event: the focus widget gets it first; then
    // cancel closes the window with 0, up/left move the focus to the previous
    // focusable widget and down/right to the next. Characters go to the focus widget.
    int eventHandler(const eWidgetEvent &event) override;

    // Moves the focus to the next/previous focusable shown descendant; returns
    // whether it moved.
    bool focusNext();
    bool focusPrevious();

protected:
    void redrawWidget(gPainter &painter, const eRect &area) override;
    ePoint clientOffset() const override;
};
