// The status line at the bottom of a window.
#pragma once

#include "host/elabel.h"

class eStatusBar : public eLabel {
public:
    explicit eStatusBar(eWidget *parent, const char *deco = "eStatusBar");
};
