// uptimeMain::fill_vlist: rebuilds the ranking list from the ranking that sort
// selects and says in the status line whether anything was found.
#include "translate.h"
#include "uptime_main.h"
#include "value_listbox.h"

void uptimeMain::fill_vlist()
{
    vlist->beginAtomic();
    vlist->clearList();
    if (sort == 0) {
        for (const valuelist &entry : list_uptime)
            new Value_ListBox(vlist, "upt", entry);
        lb_value->setText(translate("Uptime"));
    } else if (sort == 1) {
        for (const valuelist &entry : list_record)
            new Value_ListBox(vlist, "rec", entry);
        lb_value->setText(translate("Record"));
    }
    vlist->endAtomic();

    // Either ranking counts, whichever one is shown.
    if (!list_uptime.empty() || !list_record.empty()) {
        setFocus(vlist);
        status->setText(translate("press ok for details"));
    } else {
        status->setText(translate("User or Group not found"));
    }
}
