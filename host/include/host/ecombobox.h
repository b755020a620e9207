// A selector: shows its current entry; OK opens its list, up/down move in it, OK
// takes the highlighted entry and cancel closes the list unchanged. The open
// list is a popup: it holds every key until it closes.
#pragma once

#include "host/ebutton.h"
#include "host/elistbox.h"

class eComboBox : public eButton {
public:
    explicit eComboBox(eWidget *parent, int openEntries = 5, eLabel *descr = nullptr, int takefocus = 1,
                       const char *deco = "eComboBox");
    ~eComboBox() override;

    // The entry list: create entries with new eListBoxEntryText(combo->getListBox(), text, key).
    eListBox<eListBoxEntryText> *getListBox() { return &list; }
    int getCount() const { return list.getCount(); }

    eListBoxEntryText *getCurrent() const { return list.getCurrent(); }
    // Makes entry (one of this selector's entries, or null for none) current.
    int setCurrent(const eListBoxEntryText *entry, bool sendSelChanged = false);
    bool isOpen() const { return open; }
    int getOpenEntries() const { return openEntries; }

    int eventHandler(const eWidgetEvent &event) override;
    sigc::signal<void(eListBoxEntryText *)> selchanged;

protected:
    void redrawWidget(gPainter &painter, const eRect &area) override;

private:
    void closeList();
    eListBox<eListBoxEntryText> list;  // not a child widget: drawn by the selector itself
    int openEntries;
    bool open = false;
    int highlight = 0;  // row highlighted while open
};
