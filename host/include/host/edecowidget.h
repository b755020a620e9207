// A widget with a skin decoration (a frame), chosen by name.
#pragma once

#include "host/ewidget.h"

class eDecoWidget : public eWidget {
public:
    eDecoWidget(eWidget *parent, int takefocus, const char *deco);
    // Looks the decoration strDeco up in the active skin; 0 when found, -1 otherwise.
    int loadDeco();
    bool hasDeco() const { return decoLoaded; }

    eString strDeco;  // the decoration's name

protected:
    void redrawWidget(gPainter &painter, const eRect &area) override;

private:
    bool decoLoaded = false;
};
