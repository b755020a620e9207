// A one-line text input. Typed characters (eWidgetEvent::evtChar) reach it while it
// has the focus; only its usable characters are taken, character 8 erases the last one.
#pragma once

#include "host/ebutton.h"

class eTextInputField : public eButton {
public:
    explicit eTextInputField(eWidget *parent, eLabel *descr = nullptr, eWidget *helpwidget = nullptr,
                             const char *deco = "eNumber");
    // The characters the user may type; all printable ASCII until set.
    void setUseableChars(const char *chars);
    const eString &getUseableChars() const { return useable; }
    void setMaxChars(int max) { maxChars = max; }
    int eventHandler(const eWidgetEvent &event) override;

    eString editHelpText;  // shown while the user edits the text

protected:
    void redrawWidget(gPainter &painter, const eRect &area) override;

private:
    eString useable;
    int maxChars = 0;  // 0: no limit
    eWidget *helpwidget;
};
