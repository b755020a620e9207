// The selector: its current entry, and the list it opens for the user to pick from.
#include "host/ecombobox.h"

#include <algorithm>

#include "host/eaction.h"
#include "host/eskin.h"
#include "host/gpainter.h"

eComboBox::eComboBox(eWidget *parent, int open_entries, eLabel *descr, int takefocus, const char *deco)
    : eButton(parent, descr, takefocus, deco),
      list(nullptr, nullptr, 0, 0, "eListBox"),  // owned here, drawn by the selector
      openEntries(open_entries > 0 ? open_entries : 1)
{
    align = 0;
}

eComboBox::~eComboBox() = default;

int eComboBox::setCurrent(const eListBoxEntryText *entry, bool sendSelChanged)
{
    const auto &entries = list.getEntries();
    if (entry && std::find(entries.begin(), entries.end(), entry) == entries.end())
        return -1;
    list.setCurrent(entry, false);
    setText(entry ? entry->getText() : eString());
    if (sendSelChanged)
        selchanged.emit(list.getCurrent());
    return 0;
}

int eComboBox::eventHandler(const eWidgetEvent &event)
{
    if (event.type != eWidgetEvent::evtAction)
        return eButton::eventHandler(event);
    const cursorActions *cursor = i_cursorActions;
    const auto &entries = list.getEntries();
    if (!open) {
        if (event.action != &cursor->ok || entries.empty())
            return 0;
        auto at = std::find(entries.begin(), entries.end(), list.getCurrent());
        highlight = at == entries.end() ? 0 : int(at - entries.begin());
        open = true;
        openPopup();
        return 1;
    }
    // While open the list holds every key (eRCInput sends them here alone):
    // colour keys and characters do nothing, nor do the cursor keys it has no use for.
    int count = int(entries.size());
    if (event.action == &cursor->up)
        highlight = std::max(0, highlight - 1);
    else if (event.action == &cursor->down)
        highlight = std::min(count - 1, highlight + 1);
    else if (event.action == &cursor->ok) {
        closeList();
        if (highlight < count)
            setCurrent(static_cast<eListBoxEntryText *>(entries[size_t(highlight)]), true);
    } else if (event.action == &cursor->cancel)
        closeList();
    else if (event.action != &cursor->left && event.action != &cursor->right)
        return 0;
    return 1;
}

void eComboBox::closeList()
{
    open = false;
    closePopup();
}

void eComboBox::redrawWidget(gPainter &painter, const eRect &area)
{
    eSkin *skin = eSkin::getActive();
    gColor activeB = skin->queryColor("global.selected.background");
    gColor activeF = skin->queryColor("global.selected.foreground");
    // The selector shows its current entry, however that entry became current.
    text = list.getCurrent() ? list.getCurrent()->getText() : eString();
    eButton::redrawWidget(painter, area);
    if (!open)
        return;
    // The open list hangs below the selector, scrolled to show the highlight, as a
    // popup over the widgets below.
    painter.raise();
    const auto &entries = list.getEntries();
    int rowHeight = list.getItemHeight();
    int rows = std::min(openEntries, int(entries.size()));
    int first = std::max(0, std::min(highlight - rows + 1, int(entries.size()) - rows));
    for (int row = 0; row < rows; ++row) {
        eRect rect(0, area.height() + row * rowHeight, area.width(), rowHeight);
        int state = (first + row == highlight) ? 1 : 0;
        entries[size_t(first + row)]->redraw(&painter, rect, activeB, activeF, skin->queryColor("eButton.background"),
                                             foreground, state);
    }
    painter.setSelected(false);
    painter.setForegroundColor(skin->queryColor("global.deco.frame"));
    painter.frame(eRect(0, area.height(), area.width(), rows * rowHeight));
}
