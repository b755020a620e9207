// List boxes: ownership of entries, their order, the current entry, the selected
// signal and what a list draws.
#include <gtest/gtest.h>

#include "host/elistbox.h"
#include "host/ercinput.h"
#include "host/ewindow.h"
#include "host/gcanvas.h"

namespace {

// An entry that counts its own destruction through a shared counter, so a test can see exactly
// when the list deletes the entries it owns.
struct CountedEntry : eListBoxEntryText {
    int *destroyed;
    CountedEntry(eListBoxBase *list, const eString &text, int key, int *counter)
        : eListBoxEntryText(list, text, key),
          destroyed(counter)
    {
    }
    // Each deletion adds one to the counter before the base part is torn down, so the count equals
    // the number of entries destroyed.
    ~CountedEntry() override { ++*destroyed; }
};

// Collects the entries' texts in the order getEntries gives them, so a list compares directly with
// an expected vector.
std::vector<eString> order(const eListBoxBase &list)
{
    std::vector<eString> texts;
    for (const eListBoxEntry *e : list.getEntries())
        texts.push_back(e->getText());
    return texts;
}

TEST(ListBox, ClearListDisposesOfEveryEntry)
{
    eWindow window(0);
    int destroyed = 0;
    auto *list = new eListBox<CountedEntry>(&window);
    list->beginAtomic();
    for (int i = 0; i < 5; ++i)
        new CountedEntry(list, "row", 0, &destroyed);
    list->endAtomic();
    EXPECT_EQ(list->getCount(), 5);
    // clearList must delete all five entries, not just unlink them: the counter reaches 5, the
    // list is empty and has no current entry.
    list->clearList();
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(list->getCount(), 0);
    EXPECT_EQ(list->getCurrent(), nullptr);

    // A cleared list still takes new entries; this sixth one is left to be deleted with the list
    // box itself.
    new CountedEntry(list, "row", 0, &destroyed);
    delete list;  // the list box's end takes its entries along
    EXPECT_EQ(destroyed, 6);
}

TEST(ListBox, DeletedEntryLeavesTheList)
{
    eWindow window(0);
    auto *list = new eListBox<eListBoxEntryText>(&window);
    auto *first = new eListBoxEntryText(list, "a");
    new eListBoxEntryText(list, "b");
    // The first entry added becomes the current one.
    EXPECT_EQ(list->getCurrent(), first);
    // Deleting an entry directly must unlink it from its list; since it was the current entry, the
    // current entry moves on to the remaining "b".
    delete first;
    EXPECT_EQ(order(*list), (std::vector<eString>{"b"}));
    EXPECT_EQ(list->getCurrent()->getText(), "b");
}

TEST(ListBox, SortedListKeepsEqualEntriesInAppendOrder)
{
    eWindow window(0);
    auto *list = new eListBox<eListBoxEntryText>(&window);
    // With flagSorted each new entry is placed by operator<, so an entry that is not less than
    // those already there goes after them.
    list->setFlags(eListBoxBase::flagSorted);
    // Same key and text compare equal: they must stay in the order they came.
    const struct {
        const char *text;
        int key;
        const char *tag;
    } rows[] = {{"upt", 0, "1"}, {"upt", 0, "2"}, {"abc", 0, "x"}, {"upt", 0, "3"}, {"upt", 0, "4"}};
    // The entries carry no tag of their own, so a map from entry pointer to tag tells the four
    // equal "upt" entries apart.
    std::map<eListBoxEntry *, std::string> tags;
    for (const auto &row : rows)
        tags[new eListBoxEntryText(list, row.text, row.key)] = row.tag;
    std::string seen;
    for (eListBoxEntry *e : list->getEntries())
        seen += tags[e];
    EXPECT_EQ(seen, "x1234");
}

TEST(ListBox, EntryOrderingByKeyThenText)
{
    // Entries built with a null list stand alone and serve only for the comparisons.
    eListBoxEntryText a(nullptr, "b", 1), b(nullptr, "a", 2), negative(nullptr, "a", -1);
    EXPECT_TRUE(a < b);         // keys differ: by key
    // Read as unsigned, key -1 is the largest value, so key 2 orders before it.
    EXPECT_TRUE(b < negative);  // compared as unsigned numbers
    eListBoxEntryText p(nullptr, "ab", 0), q(nullptr, "abc", 0), r(nullptr, "\xe4", 0), s(nullptr, "z", 0);
    EXPECT_TRUE(p < q);  // the shorter first when it is the other's start
    EXPECT_FALSE(q < p);
    // "z" is the byte 0x7a and "\xe4" the byte 0xe4; compared unsigned, 0x7a < 0xe4, while as
    // signed chars the second would be negative and the order would flip.
    EXPECT_TRUE(s < r);  // bytes compare unsigned
    eListBoxEntryText keyless1(nullptr, "a", 5, 0, "", eListBoxEntryText::keyNone), keyless2(nullptr, "b", 1);
    EXPECT_TRUE(keyless1 < keyless2);  // key type 1: the key does not order
    // Equal key and text: neither is less than the other, which is what lets a sorted list keep
    // equal entries in append order.
    eListBoxEntryText same1(nullptr, "upt", 0), same2(nullptr, "upt", 0);
    EXPECT_FALSE(same1 < same2);
    EXPECT_FALSE(same2 < same1);
}

TEST(ListBox, UnsortedListKeepsAppendOrder)
{
    eWindow window(0);
    auto *list = new eListBox<eListBoxEntryText>(&window);
    // Without flagSorted entries stay in creation order whatever their keys, so 3, 0, 7 is not
    // rearranged.
    for (int id : {3, 0, 7})
        new eListBoxEntryText(list, eString().setNum(id), id);
    EXPECT_EQ(order(*list), (std::vector<eString>{"3", "0", "7"}));
}

TEST(ListBox, OkEmitsSelectedWithTheCurrentEntry)
{
    eWindow window(0);
    window.cresize(eSize(300, 200));
    auto *list = new eListBox<eListBoxEntryText>(&window);
    list->resize(eSize(300, 200));
    std::vector<eListBoxEntryText *> chosen;
    // The slot records every entry the signal carries, a null one included.
    list->selected.connect([&](eListBoxEntryText *e) { chosen.push_back(e); });
    auto *a = new eListBoxEntryText(list, "a");
    auto *b = new eListBoxEntryText(list, "b");
    window.show();
    // The list is the window's only widget and must take the focus on show, otherwise the key
    // presses below would not reach it.
    ASSERT_EQ(window.getFocus(), list);
    eRCInput::pressKey("ok");
    eRCInput::pressKey("down");
    eRCInput::pressKey("ok");
    // An empty list still emits selected on ok, with a null entry, as the third recorded value
    // shows.
    list->clearList();
    eRCInput::pressKey("ok");
    EXPECT_EQ(chosen, (std::vector<eListBoxEntryText *>{a, b, nullptr}));
}

TEST(ListBox, DrawsRowsInOrderWithTheCurrentOneHighlighted)
{
    eWindow window(0);
    window.cmove(ePoint(100, 100));
    window.cresize(eSize(300, 200));
    auto *list = new eListBox<eListBoxEntryText>(&window, nullptr, 1, 30);
    list->move(ePoint(10, 20));
    // A height of 100 holds three whole rows of 30, so "four" is not drawn.
    list->resize(eSize(200, 100));  // room for three rows of 30
    for (const char *t : {"one", "two", "three", "four"})
        new eListBoxEntryText(list, t);
    window.show();
    // down makes "two" the current entry, the one expected to be highlighted.
    eRCInput::pressKey("down");

    gCanvas &screen = gCanvas::screen();
    screen.redraw();
    EXPECT_EQ(screen.texts("eListBox"), (std::vector<eString>{"one", "two", "three"}));
    std::vector<int> tops;
    std::vector<bool> highlighted;
    for (const gCanvasItem &item : screen.items())
        if (item.kind == gCanvasItem::Text && item.source == "eListBox") {
            tops.push_back(item.area.top());
            // A row counts as highlighted when its background differs from the list's own
            // background colour.
            highlighted.push_back(item.background != list->getBackgroundColor());
        }
    // Tops are screen positions: window at 100 plus list offset 20 gives 120 for the first row,
    // then steps of 30 give 150 and 180.
    EXPECT_EQ(tops, (std::vector<int>{120, 150, 180}));
    EXPECT_EQ(highlighted, (std::vector<bool>{false, true, false}));
}

}  // namespace
