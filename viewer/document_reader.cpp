// readStatisticsDocument: walks the parsed answer; elements out of place or
// unknown are skipped with all they hold, attributes are never read.
#include "document_reader.h"

#include "decimal_text.h"

namespace {

// Children other than id and desc are ignored; a missing one leaves the grouplist's default, and a
// repeated one ends with the value of the last.
grouplist readGroup(const XMLTreeNode *element)
{
    grouplist group;
    for (const XMLTreeNode *child = element->firstChild(); child; child = child->nextSibling()) {
        if (child->name() == "id")
            group.id = decimalTextToInt(child->text());
        else if (child->name() == "desc")
            group.desc = child->text();
    }
    return group;
}

// nr is the element's place among the elements of its own list, not anything
// the document says.
valuelist readRankingEntry(const XMLTreeNode *element, int nr)
{
    valuelist entry;
    entry.nr = nr;
    // As in readGroup, unknown children are skipped and the last of a repeated child wins; numbers
    // go through decimalTextToInt, so bad text gives 0 and huge values a 32-bit limit.
    for (const XMLTreeNode *child = element->firstChild(); child; child = child->nextSibling()) {
        const eString &name = child->name();
        if (name == "user")
            entry.user = child->text();
        else if (name == "uptime")
            entry.uptime = decimalTextToInt(child->text());
        else if (name == "record")
            entry.record = decimalTextToInt(child->text());
        else if (name == "os")
            entry.os = child->text();
        else if (name == "des")
            entry.des = child->text();
        else if (name == "group")
            entry.group = decimalTextToInt(child->text());
    }
    return entry;
}

void readDb(const XMLTreeNode *db, int mode, const documentFields &fields)
{
    // The totals are kept as raw text, the last of a repeated name winning; list-g elements are
    // taken only in mode 0, so a group list in any other mode's answer is skipped.
    for (const XMLTreeNode *child = db->firstChild(); child; child = child->nextSibling()) {
        const eString &name = child->name();
        if (name == "devices")
            fields.stat_devices = child->text();
        if (name == "users")
            fields.stat_users = child->text();
        if (name == "groups")
            fields.stat_groups = child->text();
        if (name == "list-g" && mode == 0)
            fields.list_group.push_back(readGroup(child));
    }
}

}  // namespace

// A null root leaves the fields untouched. Entries are appended, never cleared here, so the caller
// empties the lists first where it needs to.
void readStatisticsDocument(const XMLTreeNode *root, int mode, const documentFields &fields)
{
    if (!root)
        return;
    // Separate counters number the two rankings from 1 each: for list-a, list-b, list-a the uptime
    // entries get nr 1 and 2 and the record entry nr 1.
    int uptimeCount = 0;
    int recordCount = 0;
    for (const XMLTreeNode *child = root->firstChild(); child; child = child->nextSibling()) {
        const eString &name = child->name();
        // Every db element is read, so a later one overwrites totals from an earlier one and adds
        // more groups.
        if (name == "db")
            readDb(child, mode, fields);
        if (name == "list-a")
            fields.list_uptime.push_back(readRankingEntry(child, ++uptimeCount));
        if (name == "list-b")
            fields.list_record.push_back(readRankingEntry(child, ++recordCount));
    }
}
