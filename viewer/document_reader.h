// The statistics document: the server's XML answer turned into the window's
// totals, groups and two rankings.
#pragma once

#include <list>

#include "host/estring.h"
#include "host/xmltree.h"
#include "records.h"

// The window fields the document fills; the reader only replaces the totals it
// finds and appends to the lists.
struct documentFields {
    eString &stat_devices;
    eString &stat_users;
    eString &stat_groups;
    std::list<grouplist> &list_group;
    std::list<valuelist> &list_uptime;
    std::list<valuelist> &list_record;
};

// Reads the tree under root (null reads nothing). Groups ("list-g") are taken
// only in mode 0, the start-up request.
void readStatisticsDocument(const XMLTreeNode *root, int mode, const documentFields &fields);
