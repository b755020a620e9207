// The viewer window built in the test process: its widgets, its state, the
// request URLs it builds, the status texts of a completion, the keys it takes
// and the two values it stores when it goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/eaction.h"
#include "host/eskin.h"
#include "host/estatusbar.h"
#include "support/output_capture.h"
#include "value_listbox.h"
#include "window_fixture.h"

namespace {

// Class, place, size and text of every child, in creation order.
std::vector<std::string> layout(const eWidget &window)
{
    // Each row reads "kind x,y widthxheight text", so one string comparison checks class, place,
    // size and text of every child at once, e.g. "button 5,0 130x40 change sort".
    std::vector<std::string> rows;
    for (const eWidget *child : window.getChildren()) {
        // The first cast that succeeds decides the kind, so a child that is more than one of these
        // classes gets the earliest name in the chain; any class not listed shows as "?".
        const char *kind = dynamic_cast<const eListBox<Value_ListBox> *>(child) ? "list"
                           : dynamic_cast<const eComboBox *>(child)             ? "combo"
                           : dynamic_cast<const eTextInputField *>(child)       ? "input"
                           : dynamic_cast<const eStatusBar *>(child)            ? "status"
                           : dynamic_cast<const eButton *>(child)               ? "button"
                           : dynamic_cast<const eLabel *>(child)                ? "label"
                                                                                : "?";
        rows.push_back(std::string(kind) + " " + std::to_string(child->getPosition().x()) + "," +
                       std::to_string(child->getPosition().y()) + " " + std::to_string(child->getSize().width()) + "x" +
                       std::to_string(child->getSize().height()) + " " + child->getText());
    }
    return rows;
}

// F is the skin's font size: buttons are F+20 high and labels, selectors and the user field F+10,
// while the list and the status bar keep fixed heights. With F=20 that gives 40 and 30.
std::vector<std::string> expectedLayout(int F)
{
    auto h = [](int height) { return std::to_string(height); };
    // Listed in creation order; each label sits 5 pixels below the selector or field beside it (55
    // against 50), and the column headers at 105 lie above the list at 130.
    return {
        "button 5,0 130x" + h(F + 20) + " change sort",
        "button 135,0 145x" + h(F + 20) + " load group list",
        "button 280,0 150x" + h(F + 20) + " load user list",
        "button 430,0 145x" + h(F + 20) + " Info",
        "label 5,55 60x" + h(F + 10) + " Group:",
        "combo 70,50 180x" + h(F + 10) + " ",
        "label 260,55 45x" + h(F + 10) + " User:",
        "input 310,50 140x" + h(F + 10) + " alice",
        "label 465,55 45x" + h(F + 10) + " Top:",
        "combo 510,50 65x" + h(F + 10) + " 10",
        "label 5,105 60x" + h(F + 10) + " Nr.",
        "label 65,105 150x" + h(F + 10) + " Uptime",
        "label 215,105 220x" + h(F + 10) + " User",
        "label 435,105 110x" + h(F + 10) + " Description",
        "list 5,130 570x275 ",
        "status 5,400 570x30 unknown error -1",
    };
}

// The event carries the address of a, so each action passed in must outlive the event; the
// shortcut and cursor actions used below do.
eWidgetEvent action(const eAction &a)
{
    return eWidgetEvent(eWidgetEvent::evtAction, &a);
}

}  // namespace

// With no font size set in the skin the heights come out as for 20; the window's client area
// starts at 70,90 and measures 580x430.
TEST_F(WindowTest, SixteenWidgetsInOrderWithTheDefaultFontSize)
{
    open();
    EXPECT_EQ(layout(*window), expectedLayout(20));
    EXPECT_EQ(window->getText(), "Quintara v0.4");
    EXPECT_EQ(window->getAbsoluteClientPosition(), ePoint(70, 90));
    EXPECT_EQ(window->getClientRect().size(), eSize(580, 430));
}

// At 24 the buttons become 44 high and the other widgets 34. The window goes before the skin is
// reset, and the reset is needed because TearDown does not restore the skin for later tests.
TEST_F(WindowTest, HeightsFollowTheSkinFontSize)
{
    eSkin::getActive()->setValue("fontsize", 24);
    open();
    EXPECT_EQ(layout(*window), expectedLayout(24));
    window.reset();
    eSkin::getActive()->reset();
}

// The red, green and yellow buttons are reached through members; the blue one is found as the
// fourth child, the "Info" button in the layout's order.
TEST_F(WindowTest, WidgetSettings)
{
    open();
    eSkin *skin = eSkin::getActive();
    const struct {
        eButton *button;
        const char *colour;
    } buttons[] = {{window->bt_red, "std_dred"}, {window->bt_green, "std_dgreen"}, {window->bt_yellow, "std_dyellow"}};
    for (const auto &b : buttons) {
        EXPECT_EQ(b.button->getBackgroundColor(), skin->queryColor(b.colour)) << b.colour;
        EXPECT_EQ(b.button->strDeco, "eButton");
        EXPECT_TRUE(b.button->hasDeco());
    }
    auto *blue = dynamic_cast<eButton *>(window->getChildren()[3]);
    // ASSERT stops the test here, so blue is never used while it is null.
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->getBackgroundColor(), skin->queryColor("std_dblue"));

    EXPECT_EQ(window->cb_group->getHelpText(), "press ok to change group");
    EXPECT_EQ(window->cb_top->getHelpText(), "press ok to change Top...");
    EXPECT_TRUE(window->cb_group->hasDeco());
    EXPECT_EQ(window->cb_group->getOpenEntries(), 10);
    EXPECT_EQ(window->tf_user->getUseableChars(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-_");
    // 26 capitals, 26 small letters, 10 digits and "+-_" make the 65.
    EXPECT_EQ(window->tf_user->getUseableChars().size(), 65u);
    EXPECT_EQ(window->tf_user->getHelpText(), "Enter Username");
    EXPECT_EQ(window->tf_user->editHelpText, "Entering Username (Yellow a>A)");
    EXPECT_EQ(window->tf_user->strDeco, "eNumber");
    EXPECT_EQ(window->lb_nr->getAlignment(), 2);  // "center"
    EXPECT_FALSE(window->lb_group->hasDeco());
    EXPECT_EQ(window->vlist->getFlags(), 2);
    EXPECT_EQ(window->vlist->getHelpText(), "press ok for details");
    EXPECT_EQ(window->vlist->getItemHeight(), eListBoxEntryText::getEntryHeight());
    EXPECT_TRUE(window->status->hasDeco());
    EXPECT_TRUE(window->hasActionMap(&i_shortcutActions->map));
}

// The settings give the user name and the server; the start-up request to the ftp scheme is
// refused at once, which leaves the status at code -1 and the transfer objects null.
TEST_F(WindowTest, FreshWindowAfterAStartUpRequestThatFailedAtOnce)
{
    open();
    EXPECT_TRUE(window->list_group.empty());
    EXPECT_TRUE(window->list_uptime.empty());
    EXPECT_TRUE(window->list_record.empty());
    // The three totals are joined, so an empty result means each of them is empty.
    EXPECT_EQ(window->stat_devices + window->stat_users + window->stat_groups, "");
    EXPECT_EQ(window->mode, 0);
    EXPECT_EQ(window->sort, 0);
    EXPECT_EQ(window->http, nullptr);
    EXPECT_EQ(window->parser, nullptr);
    EXPECT_EQ(window->sink, nullptr);
    EXPECT_EQ(window->username, "alice");
    EXPECT_EQ(window->servername, "ftp://refused.invalid");
    EXPECT_EQ(window->status->getText(), "unknown error -1");
}

// setError names -2 and -3, gives an empty text for 0 and "unknown error N" for every other code;
// INT_MIN is written as -2147483647 - 1 so the literal stays an int, and its text shows the number
// printed in full.
TEST_F(WindowTest, StatusTextsWithoutAConnection)
{
    open();
    const struct {
        int code;
        const char *text;
    } cases[] = {
        {-2, "Can't resolve hostname!"},
        {-3, "Can't connect! (check network settings)"},
        {-1, "unknown error -1"},
        {-6, "unknown error -6"},
        {7, "unknown error 7"},
        {-2147483647 - 1, "unknown error -2147483648"},
        {0, ""},
    };
    for (const auto &c : cases) {
        // The status is set to "before" each time so the text checked comes from this case's
        // setError and not from the previous case.
        window->status->setText("before");
        window->setError(c.code);
        EXPECT_EQ(window->status->getText(), c.text) << c.code;
        // The completion keeps a failure text over the refill's own text.
        window->XMLTransferDone(c.code);
        // Code 0 lets the completion refill the empty lists, which shows "User or Group not
        // found"; any other code keeps the text setError wrote.
        EXPECT_EQ(window->status->getText(), c.code ? c.text : "User or Group not found") << c.code;
    }
}

// The server ends in a slash, and the URLs below show "//getXML.php", so the window adds its path
// without trimming.
class RequestUrlTest : public WindowTest {
protected:
    std::string settings() const override { return "USERNAME=alice\nSERVERNAME=ftp://stats/\n"; }
    // The URL of the request that mode makes now, from its debug line.
    std::string request(int mode)
    {
        // Debug lines are on only while this call runs, and stderr is caught just around
        // downloadXML, so the returned text is the request's one debug line with its newline.
        window->mode = mode;
        kit::ScopedEnv debugLines("QUINTARA_DEBUG", "1");
        kit::StderrCapture capture;
        window->downloadXML();
        return capture.text();
    }
};

// Both keys are set before open() because the window reads them while it is built; the negative
// group id goes into the URL unchanged.
TEST_F(RequestUrlTest, StartUpAskesForTheRememberedGroupAndLength)
{
    eConfig::getInstance()->setKey("/extras/uptime/last_group_id", -4);
    eConfig::getInstance()->setKey("/extras/uptime/last_top", 30);
    kit::ScopedEnv debugLines("QUINTARA_DEBUG", "1");
    kit::StderrCapture capture;
    open();
    std::string debug = capture.text();
    EXPECT_EQ(debug, "Download URL=ftp://stats//getXML.php?group=-4&limit=30\n");
}

TEST_F(RequestUrlTest, GroupAndUserRequests)
{
    open();
    window->list_group = {{3, "Sat"}, {8, "Cable"}};
    window->last_group_id = 8;
    window->fill_combo_group();
    // Mode 1 asks for the group of the chosen selector entry, here id 8 since last_group_id picked
    // it, with the length selector's default of 10.
    EXPECT_EQ(request(1), "Download URL=ftp://stats//getXML.php?group=8&limit=10\n");

    // No entry, focus elsewhere: the field's text.
    window->setFocus(window->cb_top);
    EXPECT_EQ(request(2), "Download URL=ftp://stats//getXML.php?user=alice&limit=10\n");
    window->tf_user->setText("");
    // An empty field gives "user=" with nothing after it, not a missing parameter.
    EXPECT_EQ(request(2), "Download URL=ftp://stats//getXML.php?user=&limit=10\n");

    // An entry and the focus elsewhere: the entry's user, also into the field.
    window->list_uptime = {{1, "J\xc3\xbcrgen & Co+1", 5, 5, "", "", 3}};
    window->fill_vlist();
    window->setFocus(window->cb_top);
    window->tf_user->setText("typed");
    // The current entry's user wins over the typed text and is percent-encoded byte by byte: the
    // two UTF-8 bytes of the umlaut give %C3%BC, space %20, & %26 and + %2B.
    EXPECT_EQ(request(2), "Download URL=ftp://stats//getXML.php?user=J%C3%BCrgen%20%26%20Co%2B1&limit=10\n");
    EXPECT_EQ(window->tf_user->getText(), "J\xc3\xbcrgen & Co+1");

    // The focus on the field: its text, even with an entry in the list.
    window->list_uptime = {{1, "ann", 5, 5, "", "", 3}};
    window->fill_vlist();
    window->tf_user->setText("bob#2");
    window->setFocus(window->tf_user);
    // With the focus on the field, its text wins over the list entry and # becomes %23; the field
    // itself is left as typed.
    EXPECT_EQ(request(2), "Download URL=ftp://stats//getXML.php?user=bob%232&limit=10\n");
    EXPECT_EQ(window->tf_user->getText(), "bob#2");
}

// A request clears both rankings before it goes out, while the group list and the server's totals
// stay for the next answer.
TEST_F(RequestUrlTest, ARequestEmptiesTheRankingsButNotTheGroups)
{
    open();
    window->list_group = {{3, "Sat"}};
    window->fill_combo_group();
    window->stat_users = "12";
    window->list_uptime = {{1, "ann", 5, 5, "", "", 3}};
    window->list_record = {{1, "ann", 5, 5, "", "", 3}};
    request(1);
    EXPECT_TRUE(window->list_uptime.empty());
    EXPECT_TRUE(window->list_record.empty());
    EXPECT_EQ(window->list_group.size(), 1u);
    EXPECT_EQ(window->stat_users, "12");
}

// Without groups each colour key returns 0, the event left unhandled, and mode and sort stay 0
// even with both rankings loaded.
TEST_F(WindowTest, ColourKeysNeedGroups)
{
    open();
    window->list_uptime = {{1, "ann", 5, 5, "", "", 3}};
    window->list_record = {{1, "bob", 5, 5, "", "", 3}};
    for (const eAction *a :
         {&i_shortcutActions->green, &i_shortcutActions->yellow, &i_shortcutActions->red, &i_shortcutActions->blue}) {
        EXPECT_EQ(window->event(action(*a)), 0) << a->getIdentifier();
        EXPECT_EQ(window->mode, 0);
        EXPECT_EQ(window->sort, 0);
    }
    // OK is held back while there are no groups; cancel still closes.
    EXPECT_EQ(window->event(action(i_cursorActions->ok)), 1);
    window->setFocus(window->cb_top);
    window->event(action(i_cursorActions->ok));
    EXPECT_FALSE(window->cb_top->isOpen());

    // With groups OK reaches the focused selector, which opens.
    window->list_group = {{3, "Sat"}};
    window->fill_combo_group();
    // Once the group selector is filled, the same OK returns 1 and opens the focused selector.
    EXPECT_EQ(window->event(action(i_cursorActions->ok)), 1);
    EXPECT_TRUE(window->cb_top->isOpen());
}

TEST_F(WindowTest, RedSwitchesOnlyWithBothRankings)
{
    open();
    window->list_group = {{3, "Sat"}};
    window->list_uptime = {{1, "ann", 5, 5, "", "", 3}};
    // Red returns 0 and keeps sort at 0 while only the uptime ranking is loaded.
    EXPECT_EQ(window->event(action(i_shortcutActions->red)), 0);  // no record ranking
    EXPECT_EQ(window->sort, 0);

    window->list_record = {{1, "bob", 5, 5, "", "", 3}};
    // Each red press flips sort between 0 and 1; the column header and the list follow, so sort 1
    // shows the record ranking with bob as current entry.
    const int sorts[] = {1, 0, 1};
    const char *headers[] = {"Record", "Uptime", "Record"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(window->event(action(i_shortcutActions->red)), 1);
        EXPECT_EQ(window->sort, sorts[i]);
        EXPECT_EQ(window->lb_value->getText(), headers[i]);
        EXPECT_EQ(window->vlist->getCurrent()->user, sorts[i] ? "bob" : "ann");
    }
}

TEST_F(WindowTest, GreenAndYellowSetTheModeAndRequest)
{
    open();
    window->list_group = {{3, "Sat"}};
    window->fill_combo_group();
    // Yellow sets mode 2 and green mode 1; each makes a request that the ftp scheme refuses at
    // once, which writes "unknown error -1" again, hence the status is cleared between the two.
    EXPECT_EQ(window->event(action(i_shortcutActions->yellow)), 1);
    EXPECT_EQ(window->mode, 2);
    EXPECT_EQ(window->status->getText(), "unknown error -1");  // the request was made and refused
    window->status->setText("");
    EXPECT_EQ(window->event(action(i_shortcutActions->green)), 1);
    EXPECT_EQ(window->mode, 1);
    EXPECT_EQ(window->status->getText(), "unknown error -1");
}

class ClosingTest : public WindowTest {
protected:
    // The store is read back fresh, so the value checked is the one the closing window wrote; -99
    // stays when the key is absent.
    int stored(const char *key)
    {
        eConfig::reopenInstance();  // as the next start would read it
        int value = -99;
        eConfig::getInstance()->getKey(key, value);
        return value;
    }
};

TEST_F(ClosingTest, WithoutGroupsOnlyTheLengthIsStored)
{
    eConfig::getInstance()->setKey("/extras/uptime/last_group_id", 42);
    eConfig::getInstance()->setKey("/extras/uptime/last_top", 70);
    open();
    // The third entry of the length selector is 30, which replaces the remembered 70.
    window->cb_top->setCurrent(static_cast<eListBoxEntryText *>(window->cb_top->getListBox()->getEntries()[2]));
    window.reset();
    EXPECT_EQ(stored("/extras/uptime/last_top"), 30);
    // With no groups loaded the group id is not written, so the 42 set before opening remains.
    EXPECT_EQ(stored("/extras/uptime/last_group_id"), 42);
}

TEST_F(ClosingTest, WithGroupsTheChosenGroupIsStored)
{
    open();
    window->list_group = {{3, "Sat"}, {0, "All"}, {9, "Cable"}};
    window->fill_combo_group();
    // The third entry is Cable with id 9; the length selector keeps its default entry, so 10 is
    // stored.
    window->cb_group->setCurrent(static_cast<eListBoxEntryText *>(window->cb_group->getListBox()->getEntries()[2]));
    window.reset();
    EXPECT_EQ(stored("/extras/uptime/last_top"), 10);
    EXPECT_EQ(stored("/extras/uptime/last_group_id"), 9);
}
