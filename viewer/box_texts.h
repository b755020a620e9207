// The texts of the information box (blue key) and the details box (OK on an entry).
#pragma once

#include <list>

#include "host/estring.h"
#include "records.h"

class Value_ListBox;

// The server's totals, the daemon's state and the credits.
eString infoBoxText(const eString &devices, const eString &users, const eString &groups, bool daemonRunning);

// One ranking entry in full; the group line names the first loaded group with
// the entry's group id and is left out when none has it.
eString detailsBoxText(const Value_ListBox &entry, const std::list<grouplist> &groups);
