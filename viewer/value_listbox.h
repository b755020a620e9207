// One row of the ranking list: a copy of its ranking record, drawn as four
// columns (rank, duration, user, description) from paragraphs made once.
#pragma once

#include "host/elistbox.h"
#include "host/etextpara.h"
#include "records.h"

class Value_ListBox : public eListBoxEntryText {
public:
    // Appends itself to list; kind "upt" shows the uptime, "rec" the record.
    Value_ListBox(eListBox<Value_ListBox> *list, eString kind, valuelist record);
    ~Value_ListBox() override;

    const eString &redraw(gPainter *painter, const eRect &rect, gColor coActiveB, gColor coActiveF, gColor coNormalB,
                          gColor coNormalF, int state) override;

    eString kind;
    eTextPara *para_nr = nullptr;
    eTextPara *para_des = nullptr;
    eTextPara *para_user = nullptr;
    eTextPara *para_value = nullptr;
    // The record as it was when the entry was made; the window's lists may be
    // emptied while the entry is still shown.
    int nr;
    eString user;
    int uptime;
    int record;
    eString os;
    eString des;
    int group;
};
