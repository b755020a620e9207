// uptimeMain::fill_combo_top and fill_combo_group: the entries of the list-length
// and group selectors and which of them is current.
#include "uptime_main.h"

void uptimeMain::fill_combo_top(int n)
{
    const eListBoxEntryText *choice = nullptr;
    for (int k = 10; k <= 100; k += 10) {
        eString text;
        text.setNum(k, 10);
        auto *entry = new eListBoxEntryText(cb_top->getListBox(), text, k);
        if (!choice || k == n)
            choice = entry;
    }
    cb_top->setCurrent(choice, false);
}

void uptimeMain::fill_combo_group()
{
    // Only the start-up document brings groups.
    if (mode != 0)
        return;
    const eListBoxEntryText *choice = nullptr;
    for (const grouplist &group : list_group) {
        eString text;
        if (group.id == 0) {
            text = "(id) ";
        } else {
            eString number;
            text = "(" + number.setNum(group.id, 10) + ") ";
        }
        text += group.desc;
        auto *entry = new eListBoxEntryText(cb_group->getListBox(), text, group.id);
        if (!choice || group.id == last_group_id)
            choice = entry;
    }
    cb_group->setCurrent(choice, false);
}
