// uptimeMain::eventHandler and vlistSelected: the colour keys, the cursor action
// held back while no group is loaded, and the two message boxes.
#include <cstdlib>

#include "box_texts.h"
#include "host/eaction.h"
#include "host/emessagebox.h"
#include "host/eprocessutils.h"
#include "translate.h"
#include "uptime_main.h"
#include "value_listbox.h"

namespace {
// A modal box with the text under the translated title "Info", gone when this returns.
void showInfoBox(const eString &text)
{
    eMessageBox box(text, translate("Info"), eMessageBox::btOK, eMessageBox::btOK, 0);
    box.show();
    box.exec();
    box.hide();
}

bool daemonRunning()
{
    pid_t *pids = eProcessUtils::getPID("morvo");
    bool running = pids[0] != -1;
    std::free(pids);
    return running;
}
}  // namespace

int uptimeMain::eventHandler(const eWidgetEvent &event)
{
    if (event.type == eWidgetEvent::evtAction) {
        const eAction *action = event.action;
        // Without groups nothing can be asked for yet: OK has nothing to act on.
        if (action == &i_cursorActions->ok && list_group.empty())
            return 1;
        if (action == &i_shortcutActions->green && !list_group.empty()) {
            mode = 1;
            downloadXML();
            return 1;
        }
        if (action == &i_shortcutActions->yellow && !list_group.empty()) {
            mode = 2;
            downloadXML();
            return 1;
        }
        if (action == &i_shortcutActions->red && !list_group.empty() && !list_uptime.empty() && !list_record.empty()) {
            sort = sort + 1 > 1 ? 0 : sort + 1;
            fill_vlist();
            return 1;
        }
        if (action == &i_shortcutActions->blue && !list_group.empty()) {
            showInfoBox(infoBoxText(stat_devices, stat_users, stat_groups, daemonRunning()));
            return 1;
        }
    }
    return eWindow::eventHandler(event);
}

void uptimeMain::vlistSelected(Value_ListBox *entry)
{
    if (!entry)
        return;
    showInfoBox(detailsBoxText(*entry, list_group));
}
