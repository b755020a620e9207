// List boxes and their entries. A list box owns its entries (clearList and its own
// destruction delete them) and keeps a current entry; OK emits selected with it.
// With flagSorted the entries are kept in the entries' order (operator<), equal
// entries in the order they were appended; otherwise in append order.
#pragma once

#include <vector>

#include "host/edecowidget.h"
#include "host/etextpara.h"
#include "host/gcolor_font.h"

class eListBoxBase;
class gPainter;

class eListBoxEntry : public virtual SigC::Object {
public:
    // Stores listbox; the entry is added to it by the concrete entry class once it
    // is complete (eListBoxEntryText appends at the end of its constructor). An
    // empty help text is stored as " ".
    explicit eListBoxEntry(eListBoxBase *listbox, const eString &helptext = eString(), int selectable = 3);
    // Removes the entry from its list box (take(this, false)) when it has one.
    virtual ~eListBoxEntry();
    eListBoxEntry(const eListBoxEntry &) = delete;
    eListBoxEntry &operator=(const eListBoxEntry &) = delete;

    virtual bool operator<(const eListBoxEntry &other) const;
    // Gets key actions while the entry is current; returns 1 when handled. Handles none.
    virtual int eventHandler(const eWidgetEvent &event);
    // Draws the entry into rect (list client coordinates); state 1: current entry of a
    // focused list. Returns the entry's text.
    virtual const eString &redraw(gPainter *painter, const eRect &rect, gColor coActiveB, gColor coActiveF,
                                  gColor coNormalB, gColor coNormalF, int state);
    virtual const eString &getText() const;

    // Fills rect in the background for state (active colours for state 1, normal
    // otherwise) and sets the painter's colours to them, and whether it draws the
    // selection, for the texts that follow.
    void drawEntryRect(gPainter *painter, const eRect &rect, gColor coActiveB, gColor coActiveF, gColor coNormalB,
                       gColor coNormalF, int state);

    eListBoxBase *getListBox() const { return listbox; }
    const eString &getHelpText() const { return helptext; }
    int getSelectable() const { return selectable; }

protected:
    eListBoxBase *listbox;
    eString helptext;
    int selectable;

private:
    friend class eListBoxBase;
};

class eListBoxEntryText : public eListBoxEntry {
public:
    enum { keyValue = 0, keyNone = 1 };  // key types; keyNone: the key does not order entries
    // Sets text and key, then appends the entry to listbox (when not null) with
    // append(this, false, false).
    explicit eListBoxEntryText(eListBoxBase *listbox, const eString &text = eString(), int key = 0, int align = 0,
                               const eString &helptext = eString(), int keytype = keyValue);
    ~eListBoxEntryText() override;

    // Different keys (and key type not keyNone): by key as unsigned numbers;
    // otherwise by text, bytewise, the shorter text first when one is the other's start.
    bool operator<(const eListBoxEntry &other) const override;
    const eString &redraw(gPainter *painter, const eRect &rect, gColor coActiveB, gColor coActiveF, gColor coNormalB,
                          gColor coNormalF, int state) override;
    const eString &getText() const override { return text; }
    void setText(const eString &newText);
    int getKey() const { return key; }
    int getKeyType() const { return keytype; }

    // Height of one row of text entries in the active skin.
    static int getEntryHeight();

protected:
    eString text;
    int key;
    int align;
    int keytype;

private:
    eTextPara *para = nullptr;
};

class eListBoxBase : public eDecoWidget {
public:
    enum { flagNoUpDownMovement = 1, flagSorted = 2 };
    eListBoxBase(eWidget *parent, const eWidget *descr = nullptr, int takefocus = 1, int item_height = 0,
                 const char *deco = "eListBox");
    ~eListBoxBase() override;  // deletes the entries

    void setFlags(int flags);
    void removeFlags(int flags);
    int getFlags() const { return flags; }
    int getItemHeight() const { return itemHeight; }

    // Between beginAtomic and endAtomic the list neither redraws nor reports a
    // change of the current entry; calls nest.
    void beginAtomic();
    void endAtomic();
    // Deletes every entry; the list has no current entry afterwards.
    void clearList();
    // Adds entry at the end (or, with front, at the start); with flagSorted at the
    // place its order gives, after the entries equal to it. An empty list's first
    // entry becomes current unless holdCurrent.
    void append(eListBoxEntry *entry, bool holdCurrent = false, bool front = false);
    // Removes entry without deleting it; a removed current entry passes the role to
    // its successor (or predecessor) unless holdCurrent.
    void take(eListBoxEntry *entry, bool holdCurrent = false);

    int getCount() const { return int(entries.size()); }
    const std::vector<eListBoxEntry *> &getEntries() const { return entries; }
    eListBoxEntry *getCurrentEntry() const { return current; }
    // Makes entry (one of this list's entries, or null for none) current.
    void setCurrentEntry(eListBoxEntry *entry, bool sendSelChanged = false);
    bool moveCurrent(int by);  // by rows; returns whether it moved
    int getTopIndex() const { return top; }
    int visibleRows() const;

    // up/down move the current entry (not past the ends: the window then moves the
    // focus), ok emits selected with the current entry (null in an empty list).
    int eventHandler(const eWidgetEvent &event) override;
    // Emits the typed selected signal (eListBox<T>) with the current entry.
    void selectCurrent();

protected:
    virtual void emitSelected(eListBoxEntry *entry) = 0;
    virtual void emitSelChanged(eListBoxEntry *entry) = 0;
    void redrawWidget(gPainter &painter, const eRect &area) override;

private:
    std::vector<eListBoxEntry *> entries;
    eListBoxEntry *current = nullptr;
    const eWidget *descr;
    int itemHeight;
    int flags = 0;
    int atomic = 0;
    int top = 0;
    void keepCurrentVisible();
};

template <class T>
class eListBox : public eListBoxBase {
public:
    explicit eListBox(eWidget *parent, const eWidget *descr = nullptr, int takefocus = 1, int item_height = 0,
                      const char *deco = "eListBox")
        : eListBoxBase(parent, descr, takefocus, item_height, deco)
    {
    }

    T *getCurrent() const { return static_cast<T *>(getCurrentEntry()); }
    void setCurrent(const T *entry, bool sendSelChanged = false)
    {
        setCurrentEntry(const_cast<T *>(entry), sendSelChanged);
    }

    sigc::signal<void(T *)> selected;    // OK on the list: the current entry, or null
    sigc::signal<void(T *)> selchanged;  // the current entry changed by key

protected:
    void emitSelected(eListBoxEntry *entry) override { selected.emit(static_cast<T *>(entry)); }
    void emitSelChanged(eListBoxEntry *entry) override { selchanged.emit(static_cast<T *>(entry)); }
};
