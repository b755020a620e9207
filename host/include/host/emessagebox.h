// A modal box that shows a text under a title; OK closes it with its default
// button, cancel with 0. The caller shows it, runs exec() and hides it.
#pragma once

#include "host/ewindow.h"

class eMessageBox : public eWindow {
public:
    enum {
        btOK = 1,
        btCancel = 2,
        btYes = 4,
        btNo = 8,
        iconInfo = 16,
        iconWarning = 32,
        iconQuestion = 64,
        iconError = 128
    };
    // flags: the buttons offered (btOK etc.); def: the button OK chooses;
    // timeout: seconds after which the box closes with 0 (0: never).
    eMessageBox(eString message, eString caption, int flags = btOK, int def = btOK, int timeout = 0);
    ~eMessageBox() override;

    const eString &getMessage() const { return message; }
    int getFlags() const { return flags; }
    int eventHandler(const eWidgetEvent &event) override;

protected:
    void redrawWidget(gPainter &painter, const eRect &area) override;

private:
    eString message;
    int flags;
    int def;
    class eTimer *timer = nullptr;
};
