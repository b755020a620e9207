// infoBoxText and detailsBoxText: only the daemon's state words are translated;
// the labels stand as they are in every language.
#include "box_texts.h"

#include "format_duration.h"
#include "translate.h"
#include "value_listbox.h"

// The totals go in as given; only the daemon's state word passes through translate, false giving
// "stopping".
eString infoBoxText(const eString &devices, const eString &users, const eString &groups, bool daemonRunning)
{
    eString text = "Quintara";
    text += "\n\nDevices: " + devices;
    text += "\nUsers: " + users;
    text += "\nGroups: " + groups;
    text += eString("\n\nDaemon: ") + translate(daemonRunning ? "running" : "stopping");
    text += "\n\nWWW & SQL: @Kivu";
    text += "\nDaemon & Plugin: @Dornathe";
    return text;
}

eString detailsBoxText(const Value_ListBox &entry, const std::list<grouplist> &groups)
{
    eString text = "User:  " + entry.user;
    for (const grouplist &group : groups) {
        if (group.id == entry.group) {
            text += "\nGroup:  " + group.desc;
            break;
        }
    }
    // Uptime and record go through formatDuration with 1 as its second argument; the OS and
    // description are copied as they are, so an empty one leaves only its label.
    text += "\nUptime:  " + formatDuration(entry.uptime, 1);
    text += "\nRecord:  " + formatDuration(entry.record, 1);
    text += "\nOS:  " + entry.os;
    text += "\nDescription:  " + entry.des;
    return text;
}
