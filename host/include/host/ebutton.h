// A labelled button; OK on a focused button emits selected.
#pragma once

#include "host/elabel.h"

class eButton : public eLabel {
public:
    explicit eButton(eWidget *parent, eLabel *descr = nullptr, int takefocus = 1, const char *deco = "eButton");
    int eventHandler(const eWidgetEvent &event) override;
    eLabel *getDescription() const { return descr; }
    sigc::signal<void()> selected;

protected:
    void redrawWidget(gPainter &painter, const eRect &area) override;

private:
    eLabel *descr;
};
