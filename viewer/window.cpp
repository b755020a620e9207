// uptimeMain's construction and destruction: the sixteen widgets in their fixed
// order, the start-up download, and the two values kept for the next start.
#include "host/eaction.h"
#include "host/econfig.h"
#include "host/eskin.h"
#include "translate.h"
#include "uptime_main.h"
#include "value_listbox.h"

namespace {
// Under these configuration keys the chosen list length and group survive to the next start: the
// constructor reads them and the destructor writes them.
const char lastTopKey[] = "/extras/uptime/last_top";
const char lastGroupKey[] = "/extras/uptime/last_group_id";
// Passed to setUseableChars for the user input; names taken from a ranking entry are not limited
// to these and are escaped by urlEncode instead.
const char userNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-_";

eButton *colourButton(eWidget *parent, int x, int width, int height, const char *colour, const eString &text)
{
    auto *button = new eButton(parent, nullptr, 0, "eButton");
    button->move(ePoint(x, 0));
    button->resize(eSize(width, height));
    button->setProperty("backgroundColor", colour);
    button->strDeco = "eButton";
    button->loadDeco();
    button->setText(text);
    return button;
}

eLabel *label(eWidget *parent, int x, int y, int width, int height, const eString &text)
{
    auto *created = new eLabel(parent, 0, 0, "eLabel");
    created->move(ePoint(x, y));
    created->resize(eSize(width, height));
    created->setText(text);
    return created;
}

eComboBox *selector(eWidget *parent, int x, int width, int height, const eString &help)
{
    // Every selector sits at y 50, level with the user input, while the labels beside them sit 5
    // pixels lower at 55.
    auto *combo = new eComboBox(parent, 10, nullptr, 1, "eComboBox");
    combo->move(ePoint(x, 50));
    combo->resize(eSize(width, height));
    combo->loadDeco();
    combo->setHelpText(help);
    return combo;
}
}  // namespace

uptimeMain::uptimeMain() : eWindow(0)
{
    cmove(ePoint(70, 90));
    cresize(eSize(580, 430));
    setText("Quintara v0.4");
    const int F = eSkin::getActive()->queryValue("fontsize", 20);
    const int buttonHeight = F + 20;
    const int lineHeight = F + 10;
    addActionMap(&i_shortcutActions->map);

    // Must come before tf_user gets username and before downloadXML reads servername; if no
    // settings file opens, both stay empty and the start-up request falls back to
    // defaultServerURL.
    readConfFile();
    // An absent key leaves 0, which matches no entry, so fill_combo_top makes 10, the first entry,
    // current.
    int lastTop = 0;
    eConfig::getInstance()->getKey(lastTopKey, lastTop);
    last_group_id = 0;
    eConfig::getInstance()->getKey(lastGroupKey, last_group_id);

    // The four buttons sit side by side: 5+130=135, 135+145=280, 280+150=430, and 430+145 ends at
    // 575 of the 580-wide window.
    bt_red = colourButton(this, 5, 130, buttonHeight, "std_dred", "change sort");
    bt_green = colourButton(this, 135, 145, buttonHeight, "std_dgreen", translate("load group list"));
    bt_yellow = colourButton(this, 280, 150, buttonHeight, "std_dyellow", translate("load user list"));
    colourButton(this, 430, 145, buttonHeight, "std_dblue", translate("Info"));

    lb_group = label(this, 5, 55, 60, lineHeight, translate("Group:"));
    cb_group = selector(this, 70, 180, lineHeight, translate("press ok to change group"));
    lb_user = label(this, 260, 55, 45, lineHeight, translate("User:"));

    // Described by the "User:" label beside it.
    tf_user = new eTextInputField(this, lb_user, nullptr, "eNumber");
    tf_user->move(ePoint(310, 50));
    tf_user->resize(eSize(140, lineHeight));
    tf_user->setUseableChars(userNameChars);
    tf_user->loadDeco();
    tf_user->setText(username);
    tf_user->setHelpText(translate("Enter Username"));
    tf_user->editHelpText = translate("Entering Username (Yellow a>A)");

    lb_top = label(this, 465, 55, 45, lineHeight, translate("Top:"));
    cb_top = selector(this, 510, 65, lineHeight, translate("press ok to change Top..."));

    // Each header sits 5 pixels right of its Value_ListBox column (0, 60, 210, 430) because the
    // list starts at x 5.
    lb_nr = label(this, 5, 105, 60, lineHeight, translate("Nr."));
    lb_nr->setProperty("align", "center");
    lb_value = label(this, 65, 105, 150, lineHeight, translate("Uptime"));
    lb_name = label(this, 215, 105, 220, lineHeight, translate("User"));
    label(this, 435, 105, 110, lineHeight, translate("Description"));

    const int W = getClientRect().width();
    const int H = getClientRect().height();
    vlist = new eListBox<Value_ListBox>(this, nullptr, 1, eListBoxEntryText::getEntryHeight(), "eListBox");
    vlist->move(ePoint(5, 130));
    vlist->resize(eSize(W - 10, H - 155));
    vlist->loadDeco();
    vlist->setFlags(eListBoxBase::flagSorted);
    vlist->setHelpText(translate("press ok for details"));
    vlist->selected.connect(sigc::mem_fun(*this, &uptimeMain::vlistSelected));

    status = new eStatusBar(this, "eStatusBar");
    status->move(ePoint(5, H - 30));
    status->resize(eSize(W - 10, 30));
    status->loadDeco();

    // cb_top must have a current entry before downloadXML, which reads its key as the request's
    // limit.
    fill_combo_top(lastTop);
    downloadXML();
}

uptimeMain::~uptimeMain()
{
    eConfig *config = eConfig::getInstance();
    if (const eListBoxEntryText *top = cb_top->getCurrent())
        config->setKey(lastTopKey, top->getKey());
    // cb_group only has entries after a start-up document brought groups; otherwise the stored
    // group id is left as it was.
    if (!list_group.empty()) {
        if (const eListBoxEntryText *group = cb_group->getCurrent())
            config->setKey(lastGroupKey, group->getKey());
    }

    // A transfer still running is stopped here, so that it neither leaks its
    // parser nor reports to a window that is gone.
    if (parser) {
        // Aborting before deleting the parser keeps the connection from feeding a parser that no
        // longer exists; http and sink belong to the host and are only forgotten.
        if (http)
            http->abort();
        delete parser;
        parser = nullptr;
        http = nullptr;
        sink = nullptr;
    }

    list_group.clear();
    list_uptime.clear();
    list_record.clear();
}
