// Value_ListBox: a ranking row that keeps its record and draws its columns from
// cached paragraphs, so redrawing a long list lays out no text again.
#include "value_listbox.h"

#include <algorithm>

#include "format_duration.h"
#include "host/eskin.h"
#include "host/gpainter.h"

namespace {

// Column widths and positions match the headers the window places above the list.
struct column {
    int width;
    int x;
};
const column numberColumn{60, 0};
const column durationColumn{150, 60};
const column userColumn{220, 210};
const column descriptionColumn{150, 430};

// The paragraph of a column, made on the first drawing in a row of this size. It
// ends where the row ends (the last column is wider than what is left of the
// list): the host fits a text into its paragraph, narrowed or cut with "…", so
// a description too long for what shows is drawn like every other text too
// wide for its area, not cut off at the list's edge.
eTextPara *makeParagraph(const column &where, const eRect &rect)
{
    int width = std::max(0, std::min(where.width, rect.width() - where.x));
    eTextPara *para = new eTextPara(eRect(0, 0, width, rect.bottom() - rect.top()), ePoint(-1, -1));
    para->setFont(eSkin::getActive()->queryFont("eStatusBar"));
    return para;
}

void releaseParagraph(eTextPara *&para)
{
    if (para) {
        para->destroy();
        para = nullptr;
    }
}

}  // namespace

Value_ListBox::Value_ListBox(eListBox<Value_ListBox> *list, eString entryKind, valuelist entry)
    : eListBoxEntryText(list, entryKind, 0, 0, eString(), keyValue),
      kind(entryKind),
      nr(entry.nr),
      user(entry.user),
      uptime(entry.uptime),
      record(entry.record),
      os(entry.os),
      des(entry.des),
      group(entry.group)
{
}

Value_ListBox::~Value_ListBox()
{
    releaseParagraph(para_user);
    releaseParagraph(para_value);
    releaseParagraph(para_nr);
    releaseParagraph(para_des);
}

const eString &Value_ListBox::redraw(gPainter *painter, const eRect &rect, gColor coActiveB, gColor coActiveF,
                                     gColor coNormalB, gColor coNormalF, int state)
{
    drawEntryRect(painter, rect, coActiveB, coActiveF, coNormalB, coNormalF, state);

    if (!para_nr) {
        para_nr = makeParagraph(numberColumn, rect);
        eString number;
        para_nr->renderString(number.setNum(nr, 10), 0);
        para_nr->realign(eTextPara::dirCenter);
    }
    painter->renderPara(*para_nr, ePoint(rect.left() + numberColumn.x, rect.top()));

    if (!para_value) {
        para_value = makeParagraph(durationColumn, rect);
        if (kind == "upt")
            para_value->renderString(formatDuration(uptime, 0), 0);
        else if (kind == "rec")
            para_value->renderString(formatDuration(record, 0), 0);
    }
    painter->renderPara(*para_value, ePoint(rect.left() + durationColumn.x, rect.top()));

    if (!para_user) {
        para_user = makeParagraph(userColumn, rect);
        para_user->renderString(user, 0);
    }
    painter->renderPara(*para_user, ePoint(rect.left() + userColumn.x, rect.top()));

    if (!para_des) {
        para_des = makeParagraph(descriptionColumn, rect);
        para_des->renderString(des, 0);
    }
    painter->renderPara(*para_des, ePoint(rect.left() + descriptionColumn.x, rect.top()));

    return text;
}
