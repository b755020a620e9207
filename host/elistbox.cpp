// List boxes and their entries: ownership, order, current entry, keys and drawing.
#include "host/elistbox.h"

#include <algorithm>

#include "host/eaction.h"
#include "host/eskin.h"
#include "host/gpainter.h"

// An empty help text is replaced by a single blank, so helptext is never empty.
eListBoxEntry::eListBoxEntry(eListBoxBase *list, const eString &help, int selectableValue)
    : listbox(list),
      helptext(help.empty() ? eString(" ") : help),
      selectable(selectableValue)
{
}

// Detaching through take() with holdCurrent false lets the list move its current entry to a
// neighbour if this entry was current.
eListBoxEntry::~eListBoxEntry()
{
    if (listbox)
        listbox->take(this, false);
}

// The base order compares getText(), so entries of different kinds can still be sorted together.
bool eListBoxEntry::operator<(const eListBoxEntry &other) const
{
    return getText() < other.getText();
}

int eListBoxEntry::eventHandler(const eWidgetEvent &)
{
    return 0;
}

const eString &eListBoxEntry::redraw(gPainter *painter, const eRect &rect, gColor coActiveB, gColor coActiveF,
                                     gColor coNormalB, gColor coNormalF, int state)
{
    drawEntryRect(painter, rect, coActiveB, coActiveF, coNormalB, coNormalF, state);
    return getText();
}

// A static empty string is returned so that the reference stays valid after the call.
const eString &eListBoxEntry::getText() const
{
    static const eString none;
    return none;
}

// Only state 1 picks the active colours and marks the painter as selected; any other state draws
// the normal colours.
void eListBoxEntry::drawEntryRect(gPainter *painter, const eRect &rect, gColor coActiveB, gColor coActiveF,
                                  gColor coNormalB, gColor coNormalF, int state)
{
    painter->setBackgroundColor(state == 1 ? coActiveB : coNormalB);
    painter->setForegroundColor(state == 1 ? coActiveF : coNormalF);
    painter->setSelected(state == 1);
    painter->fill(rect);
}

eListBoxEntryText::eListBoxEntryText(eListBoxBase *list, const eString &entryText, int entryKey, int entryAlign,
                                     const eString &help, int entryKeytype)
    : eListBoxEntry(list, help, 3),
      text(entryText),
      key(entryKey),
      align(entryAlign),
      keytype(entryKeytype)
{
    // Appended only now: the list's order needs the text and the key.
    if (listbox)
        listbox->append(this, false, false);
}

// The cached paragraph is reference counted, so it is released with destroy() rather than deleted.
eListBoxEntryText::~eListBoxEntryText()
{
    if (para)
        para->destroy();
}

// Against an entry of another kind, the base text order is used. Differing keys are compared as
// unsigned, so a negative key sorts after every non-negative one: key -1 comes after key 5. Equal
// keys, or keytype keyNone, fall back to the text.
bool eListBoxEntryText::operator<(const eListBoxEntry &other) const
{
    const auto *o = dynamic_cast<const eListBoxEntryText *>(&other);
    if (!o)
        return eListBoxEntry::operator<(other);
    if (key != o->key && keytype != keyNone)
        return unsigned(key) < unsigned(o->key);
    return text < o->text;  // char_traits<char> compares bytes as unsigned
}

// Dropping the cached paragraph makes the next redraw lay out the new text.
void eListBoxEntryText::setText(const eString &newText)
{
    text = newText;
    if (para) {
        para->destroy();
        para = nullptr;
    }
}

// The paragraph is laid out once, at the size of the rect given on that call, and reused by every
// later redraw until setText() drops it.
const eString &eListBoxEntryText::redraw(gPainter *painter, const eRect &rect, gColor coActiveB, gColor coActiveF,
                                         gColor coNormalB, gColor coNormalF, int state)
{
    drawEntryRect(painter, rect, coActiveB, coActiveF, coNormalB, coNormalF, state);
    if (!para) {
        para = new eTextPara(eRect(0, 0, rect.width(), rect.height()));
        para->setFont(eSkin::getActive()->queryFont("eListBox"));
        para->renderString(text);
        para->realign(align);
    }
    painter->renderPara(*para, rect.topLeft());
    return text;
}

// The row height is the list font's point size plus 10. With no font and no "fontsize" value in
// the skin, that is 20 + 10 = 30.
int eListBoxEntryText::getEntryHeight()
{
    return eSkin::getActive()->queryFont("eListBox").pointSize + 10;
}

// An item_height of zero or less means the height of a text entry is used.
eListBoxBase::eListBoxBase(eWidget *parent, const eWidget *description, int takefocus, int item_height,
                           const char *deco)
    : eDecoWidget(parent, takefocus, deco),
      descr(description),
      itemHeight(item_height > 0 ? item_height : eListBoxEntryText::getEntryHeight())
{
}

eListBoxBase::~eListBoxBase()
{
    clearList();
}

// Adapts the virtual operator< to the entry pointers stored in the vector.
static bool entryBefore(const eListBoxEntry *a, const eListBoxEntry *b)
{
    return *a < *b;
}

// The list is re-sorted only when the added flags include flagSorted. The sort is stable, so
// entries that compare equal keep their order.
void eListBoxBase::setFlags(int add)
{
    flags |= add;
    if (add & flagSorted)
        std::stable_sort(entries.begin(), entries.end(), entryBefore);
}

void eListBoxBase::removeFlags(int remove)
{
    flags &= ~remove;
}

void eListBoxBase::beginAtomic()
{
    ++atomic;
}

// Unbalanced calls are clamped at zero. When the outermost block ends, the scrolling held back
// during the block is done.
void eListBoxBase::endAtomic()
{
    if (atomic > 0)
        --atomic;
    if (atomic == 0)
        keepCurrentVisible();
}

// Swapping first leaves the list already empty while the entries' destructors run.
void eListBoxBase::clearList()
{
    std::vector<eListBoxEntry *> doomed;
    doomed.swap(entries);
    current = nullptr;
    top = 0;
    for (eListBoxEntry *entry : doomed) {
        entry->listbox = nullptr;  // it need not take itself out
        delete entry;
    }
}

// Null entries and entries already in the list are ignored. A sorted list puts a front entry
// before its equals (lower_bound) and any other entry after them (upper_bound). Without a current
// entry, and unless holdCurrent is set, the first entry becomes current, which need not be the new
// one.
void eListBoxBase::append(eListBoxEntry *entry, bool holdCurrent, bool front)
{
    if (!entry || std::find(entries.begin(), entries.end(), entry) != entries.end())
        return;
    entry->listbox = this;
    std::vector<eListBoxEntry *>::iterator at;
    if (flags & flagSorted)
        at = front ? std::lower_bound(entries.begin(), entries.end(), entry, entryBefore)
                   : std::upper_bound(entries.begin(), entries.end(), entry, entryBefore);
    else
        at = front ? entries.begin() : entries.end();
    entries.insert(at, entry);
    if (!current && !holdCurrent)
        current = entries.front();
    if (atomic == 0)
        keepCurrentVisible();
}

// Entries not in the list are ignored. The entry is not deleted; ownership passes back to the
// caller. A removed current entry is replaced by the one that moves into its index, or by the new
// last one: taking index 4 of 5 makes index 3 current. With holdCurrent set, the list is left
// without a current entry.
void eListBoxBase::take(eListBoxEntry *entry, bool holdCurrent)
{
    auto at = std::find(entries.begin(), entries.end(), entry);
    if (at == entries.end())
        return;
    size_t index = size_t(at - entries.begin());
    entries.erase(at);
    entry->listbox = nullptr;
    if (current == entry) {
        current = nullptr;
        if (!holdCurrent && !entries.empty())
            current = entries[std::min(index, entries.size() - 1)];
    }
    keepCurrentVisible();
}

// An entry that is not in this list is ignored, and null clears the current entry. selChanged is
// emitted only outside an atomic block.
void eListBoxBase::setCurrentEntry(eListBoxEntry *entry, bool sendSelChanged)
{
    if (entry && std::find(entries.begin(), entries.end(), entry) == entries.end())
        return;
    current = entry;
    keepCurrentVisible();
    if (sendSelChanged && atomic == 0)
        emitSelChanged(current);
}

// The row count is the client height divided by the item height, but at least 1: a height of 95
// with rows of 30 gives 3.
int eListBoxBase::visibleRows() const
{
    int rows = itemHeight > 0 ? getClientRect().height() / itemHeight : 0;
    return std::max(rows, 1);
}

// top is scrolled just enough to show the current entry, then clamped to 0..count-rows. For
// example, with 10 entries, 3 rows, top 0 and current at 7, top becomes 5. Without a current
// entry, only the clamp applies.
void eListBoxBase::keepCurrentVisible()
{
    int count = int(entries.size());
    int rows = visibleRows();
    int index = -1;
    for (int i = 0; i < count; ++i)
        if (entries[size_t(i)] == current)
            index = i;
    if (index >= 0 && index < top)
        top = index;
    if (index >= top + rows)
        top = index - rows + 1;
    top = std::max(0, std::min(top, std::max(0, count - rows)));
}

// The move is clamped to the ends of the list. The method returns false when the clamped index
// equals the old one, so an up or down key at an edge stays unconsumed. Without a current entry,
// it always goes to the first entry, whatever the value of by.
bool eListBoxBase::moveCurrent(int by)
{
    if (entries.empty())
        return false;
    auto at = std::find(entries.begin(), entries.end(), current);
    if (at == entries.end()) {
        current = entries.front();  // no current entry yet: start at the top
    } else {
        int index = int(at - entries.begin());
        int next = std::max(0, std::min(index + by, int(entries.size()) - 1));
        if (next == index)
            return false;
        current = entries[size_t(next)];
    }
    keepCurrentVisible();
    if (atomic == 0)
        emitSelChanged(current);
    return true;
}

void eListBoxBase::selectCurrent()
{
    emitSelected(current);
}

// The current entry gets each action first. OK always selects. With flagNoUpDownMovement set, up
// and down are left unhandled for other widgets.
int eListBoxBase::eventHandler(const eWidgetEvent &event)
{
    if (event.type != eWidgetEvent::evtAction)
        return eDecoWidget::eventHandler(event);
    if (current && current->eventHandler(event))
        return 1;
    const cursorActions *cursor = i_cursorActions;
    if (event.action == &cursor->ok) {
        selectCurrent();
        return 1;
    }
    if (flags & flagNoUpDownMovement)
        return 0;
    if (event.action == &cursor->up)
        return moveCurrent(-1) ? 1 : 0;
    if (event.action == &cursor->down)
        return moveCurrent(1) ? 1 : 0;
    return 0;
}

// Rows start at y = row * itemHeight from the first visible entry. An entry is highlighted only
// while the list has the focus; otherwise it uses the list's own colours.
void eListBoxBase::redrawWidget(gPainter &painter, const eRect &area)
{
    eSkin *skin = eSkin::getActive();
    painter.fill(area);
    gColor activeB = skin->queryColor("global.selected.background");
    gColor activeF = skin->queryColor("global.selected.foreground");
    gColor normalB = background;
    gColor normalF = foreground;
    bool focused = hasFocus();
    int rows = visibleRows();
    for (int row = 0; row < rows && top + row < int(entries.size()); ++row) {
        eListBoxEntry *entry = entries[size_t(top + row)];
        eRect rect(0, row * itemHeight, area.width(), itemHeight);
        int state = (focused && entry == current) ? 1 : 0;
        entry->redraw(&painter, rect, activeB, activeF, normalB, normalF, state);
    }
    // Painter state is reset after the entries so that the decoration is drawn with the list's own
    // colours.
    painter.setSelected(false);
    painter.setForegroundColor(foreground);
    painter.setBackgroundColor(background);
    eDecoWidget::redrawWidget(painter, area);
}
