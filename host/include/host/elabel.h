// A one-line text.
#pragma once

#include "host/edecowidget.h"

class eLabel : public eDecoWidget {
public:
    // By default a label takes no focus (takefocus 0) and uses the skin decoration named eLabel.
    explicit eLabel(eWidget *parent, int flags = 0, int takefocus = 0, const char *deco = "eLabel");
    int getFlags() const { return flags; }
    int getAlignment() const { return align; }

protected:
    void redrawWidget(gPainter &painter, const eRect &area) override;

private:
    int flags;
};
