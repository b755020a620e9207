// The widget tree: ownership, slots of destroyed windows, modal execution, focus
// and the standard handling of keys.
#include <gtest/gtest.h>

#include "host/eaction.h"
#include "host/ecombobox.h"
#include "host/emainloop.h"
#include "host/ercinput.h"
#include "host/etextinputfield.h"
#include "host/ewindow.h"

namespace {

// A window with a slot that counts its calls, for checking that a deleted window's slot is no
// longer called.
struct Receiver : eWindow {
    int *calls;
    explicit Receiver(int *counter) : calls(counter) {}
    void onSignal(int) { ++*calls; }
};

// A widget that counts its own destruction, so a test can see which children a parent deleted.
struct Probe : eWidget {
    int *destroyed;
    Probe(eWidget *parent, int *counter) : eWidget(parent), destroyed(counter) {}
    ~Probe() override { ++*destroyed; }
};

TEST(Widgets, DestroyedWindowsSlotsAreNotCalled)
{
    sigc::signal<void(int)> finished;
    int calls = 0;
    auto *window = new Receiver(&calls);
    // Deleting the window must disconnect this slot: the second emit adds nothing and the signal
    // is left with no slots.
    finished.connect(sigc::mem_fun(*window, &Receiver::onSignal));
    finished.emit(0);
    delete window;
    finished.emit(0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(finished.empty());
}

TEST(Widgets, ParentDestroysItsChildrenAndGrandchildren)
{
    int destroyed = 0;
    auto *window = new eWindow(0);
    auto *child = new Probe(window, &destroyed);
    // A grandchild owned by the first child; deleting the window must reach it through that child,
    // giving 3 destructions in all.
    new Probe(child, &destroyed);
    new Probe(window, &destroyed);
    delete window;
    EXPECT_EQ(destroyed, 3);
}

TEST(Widgets, NestedExecReturnsTheCloseCodes)
{
    eWindow outer(0), inner(0);
    outer.show();
    std::vector<int> results;
    // Timers drive each step because exec blocks the test inside the main loop.
    eTimer openInner(eApp), closeInner(eApp), closeOuter(eApp);
    openInner.timeout.connect([&] {
        inner.show();
        closeInner.start(5);
        // A second loop runs inside the timer callback that outer's loop called; it returns 42
        // once closeInner fires.
        results.push_back(inner.exec());  // runs nested inside outer's loop
        inner.hide();
        // closeOuter starts only after inner's loop has ended, so -7 follows 42 in the results.
        closeOuter.start(5);
    });
    closeInner.timeout.connect([&] {
        // While inner.exec runs, inner is the modal widget.
        EXPECT_EQ(eWidget::modalWidget(), &inner);
        inner.close(42);
    });
    closeOuter.timeout.connect([&] { outer.close(-7); });
    openInner.start(0);
    results.push_back(outer.exec());
    EXPECT_EQ(results, (std::vector<int>{42, -7}));
    // Once both loops have ended, no widget is modal.
    EXPECT_EQ(eWidget::modalWidget(), nullptr);
}

struct KeyedWindow : eWindow {
    eComboBox *combo;
    eTextInputField *input;
    eComboBox *second;
    KeyedWindow() : eWindow(0)
    {
        cresize(eSize(300, 200));
        // The creation order combo, input, second is the order the cursor keys move the focus in,
        // as the next test checks.
        combo = new eComboBox(this, 5, nullptr, 1, "eComboBox");
        input = new eTextInputField(this, nullptr, nullptr, "eNumber");
        second = new eComboBox(this);
        // Three entries with keys and texts 10, 20 and 30.
        for (int k = 10; k <= 30; k += 10)
            new eListBoxEntryText(combo->getListBox(), eString().setNum(k), k);
        input->setUseableChars("abc+");
    }
};

TEST(Widgets, CursorKeysMoveFocusAndCancelClosesWithZero)
{
    KeyedWindow window;
    window.show();
    EXPECT_EQ(window.getFocus(), window.combo);
    eRCInput::pressKey("down");
    EXPECT_EQ(window.getFocus(), window.input);
    eRCInput::pressKey("right");
    EXPECT_EQ(window.getFocus(), window.second);
    eRCInput::pressKey("down");  // no widget after the last: stays
    EXPECT_EQ(window.getFocus(), window.second);
    eRCInput::pressKey("up");
    EXPECT_EQ(window.getFocus(), window.input);

    eTimer cancel(eApp);
    cancel.timeout.connect([] { eRCInput::pressKey("cancel"); });
    cancel.start(0);
    // cancel is pressed from a timer because exec blocks; it must end the loop with 0.
    EXPECT_EQ(window.exec(), 0);
}

TEST(Widgets, TextInputTakesOnlyItsUsableCharacters)
{
    KeyedWindow window;
    window.show();
    window.setFocus(window.input);
    // Only a, b, c and + are kept: X, the space and d are dropped, leaving "abc+".
    eRCInput::typeText("aXb c+d");
    EXPECT_EQ(window.input->getText(), "abc+");
    // A backspace removes the last character, leaving "abc".
    eRCInput::typeText("\b");
    EXPECT_EQ(window.input->getText(), "abc");
    window.setFocus(window.combo);
    eRCInput::typeText("a");  // not for a selector
    EXPECT_EQ(window.input->getText(), "abc");
}

TEST(Widgets, OkOnSelectorLetsTheUserPick)
{
    KeyedWindow window;
    window.show();
    window.combo->setCurrent(static_cast<eListBoxEntryText *>(window.combo->getListBox()->getEntries()[0]));
    ASSERT_EQ(window.combo->getCurrent()->getKey(), 10);
    // ok opens the list at 10; down, down reach 30, the third down stays on the last entry, up
    // goes back to 20 and ok closes the list taking 20.
    for (const char *key : {"ok", "down", "down", "down", "up", "ok"})
        eRCInput::pressKey(key);
    EXPECT_FALSE(window.combo->isOpen());
    EXPECT_EQ(window.combo->getCurrent()->getKey(), 20);
    EXPECT_EQ(window.getFocus(), window.combo);  // keys went to the open list, not the focus

    // ok reopens the list, down moves to 30, and cancel closes it without taking that entry.
    for (const char *key : {"ok", "down", "cancel"})
        eRCInput::pressKey(key);
    EXPECT_EQ(window.combo->getCurrent()->getKey(), 20);  // cancel leaves the choice
}

TEST(Widgets, ColourKeysReachOnlyWindowsWithTheShortcutMap)
{
    struct Recorder : eWindow {
        std::vector<const eAction *> seen;
        int eventHandler(const eWidgetEvent &event) override
        {
            if (event.type == 15)
                seen.push_back(event.action);
            return eWindow::eventHandler(event);
        }
    } window;
    window.show();
    // Before the shortcut map is added, red reaches the window as no recorded action.
    eRCInput::pressKey("red");
    window.addActionMap(&i_shortcutActions->map);
    eRCInput::pressKey("green");
    EXPECT_EQ(window.seen, (std::vector<const eAction *>{&i_shortcutActions->green}));
    // A key name that does not exist makes pressKey return false.
    EXPECT_FALSE(eRCInput::pressKey("purple"));
}

// Every key and character that reaches the window itself, by name.
struct RecordingWindow : KeyedWindow {
    std::vector<eString> seen;
    // The shortcut map makes colour keys arrive at the window as actions.
    RecordingWindow() { addActionMap(&i_shortcutActions->map); }
    int eventHandler(const eWidgetEvent &event) override
    {
        // Actions are recorded by identifier and characters as one-character strings; both are
        // then passed on so the window's usual handling still runs.
        if (event.type == eWidgetEvent::evtAction)
            seen.push_back(event.action->getIdentifier());
        else if (event.type == eWidgetEvent::evtChar)
            seen.push_back(eString(1, char(event.character)));
        return KeyedWindow::eventHandler(event);
    }
};

TEST(Widgets, AnOpenListHoldsEveryKeyUntilItCloses)
{
    RecordingWindow window;
    window.show();
    window.combo->setCurrent(static_cast<eListBoxEntryText *>(window.combo->getListBox()->getEntries()[0]));
    eRCInput::pressKey("ok");
    ASSERT_TRUE(window.combo->isOpen());
    EXPECT_EQ(eWidget::keyHolder(), window.combo);
    EXPECT_EQ(eWidget::modalWidget(), nullptr) << "an open list runs no loop of its own";
    window.seen.clear();

    // Each of these keys must count as handled while the open list holds them, yet none may reach
    // the window or move the choice away from 10.
    for (const char *key : {"red", "green", "yellow", "blue", "help", "left", "right"})
        EXPECT_TRUE(eRCInput::pressKey(key)) << key;
    eRCInput::typeText("a\b");
    EXPECT_EQ(window.seen, std::vector<eString>()) << "the window behind the list got keys";
    EXPECT_TRUE(window.combo->isOpen());
    EXPECT_EQ(window.combo->getCurrent()->getKey(), 10);

    // down moves to 20 and ok closes the list taking it, which releases the hold on the keys.
    eRCInput::pressKey("down");
    eRCInput::pressKey("ok");
    EXPECT_FALSE(window.combo->isOpen());
    EXPECT_EQ(window.combo->getCurrent()->getKey(), 20);
    EXPECT_EQ(eWidget::keyHolder(), nullptr);
    EXPECT_EQ(window.seen, std::vector<eString>());

    eRCInput::pressKey("green");  // the list is closed: the window has the keys again
    EXPECT_EQ(window.seen, std::vector<eString>{"green"});
}

TEST(Widgets, AnOpenListGoesWithItsWindow)
{
    eWindow other(0);
    other.show();
    {
        RecordingWindow window;
        window.show();
        eRCInput::pressKey("ok");
        ASSERT_EQ(eWidget::keyHolder(), window.combo);
        window.hide();  // a list that cannot be seen holds no keys
        EXPECT_EQ(eWidget::keyHolder(), nullptr);
        window.show();
        // Showing the window again gives the still-open list back its hold on the keys.
        EXPECT_EQ(eWidget::keyHolder(), window.combo);
    }
    // Leaving the block destroys the window with its open list, so no widget holds keys and input
    // goes to the remaining window.
    EXPECT_EQ(eWidget::keyHolder(), nullptr);
    EXPECT_EQ(eRCInput::target(), &other);
}

TEST(Widgets, ABoxOverAnOpenListTakesTheKeysAndGivesThemBack)
{
    RecordingWindow window;
    window.show();
    eRCInput::pressKey("ok");
    eWindow box(0);
    eWidget *holderMeanwhile = nullptr;
    eTimer probe(eApp);
    // Runs inside box.exec: the box shown over the open list holds the keys, so cancel closes the
    // box and not the list.
    probe.timeout.connect([&] {
        holderMeanwhile = eWidget::keyHolder();
        eRCInput::pressKey("cancel");
    });
    box.show();
    probe.start(0);
    EXPECT_EQ(box.exec(), 0);  // cancel reached the box and closed it
    box.hide();
    EXPECT_EQ(holderMeanwhile, &box);
    // Once the box is hidden, the list that stayed open holds the keys again.
    EXPECT_EQ(eWidget::keyHolder(), window.combo);
    EXPECT_TRUE(window.combo->isOpen());
}

}  // namespace
