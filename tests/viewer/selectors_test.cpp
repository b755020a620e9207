// The Top and group selectors: their entries, texts, keys and current entry.
#include <gtest/gtest.h>

#include <string>

#include "window_fixture.h"

namespace {

// "text=key;" per entry, '*' before the current one.
std::string entries(eComboBox *combo)
{
    // The current entry is found by comparing pointers against combo->getCurrent().
    std::string text;
    for (const eListBoxEntry *e : combo->getListBox()->getEntries()) {
        auto *entry = static_cast<const eListBoxEntryText *>(e);
        text +=
            (entry == combo->getCurrent() ? "*" : "") + entry->getText() + "=" + std::to_string(entry->getKey()) + ";";
    }
    return text;
}

}  // namespace

class TopSelectorTest : public WindowTest {};

TEST_F(TopSelectorTest, StoredLengthChoosesTheCurrentEntry)
{
    // Ten entries, 10 to 100 in steps of 10, with the first one current.
    const std::string first = "*10=10;20=20;30=30;40=40;50=50;60=60;70=70;80=80;90=90;100=100;";
    const struct {
        int stored;  // -1: nothing stored
        std::string expected;
    } cases[] = {
        {-1, first},
        {0, first},
        {15, first},
        {55, first},
        {110, first},
        {50, "10=10;20=20;30=30;40=40;*50=50;60=60;70=70;80=80;90=90;100=100;"},
        {100, "10=10;20=20;30=30;40=40;50=50;60=60;70=70;80=80;90=90;*100=100;"},
    };
    // Only a stored value equal to an entry's key (50, 100) picks that entry. A missing key, 0,
    // 15, 55 or 110 leaves the first entry current.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        // The key is deleted first, so one case's stored value never carries into the next.
        eConfig::getInstance()->delKey("/extras/uptime/last_top");
        if (c.stored >= 0)
            eConfig::getInstance()->setKey("/extras/uptime/last_top", c.stored);
        open();
        EXPECT_EQ(entries(window->cb_top), c.expected);
        EXPECT_EQ(window->cb_top->getText(), window->cb_top->getCurrent()->getText());
        // Closes the window so the next open reads the setting again.
        window.reset();
    }
}

class GroupSelectorTest : public WindowTest {
protected:
    // Sets the groups, remembered id and mode, then calls fill_combo_group, which reads all three.
    void fill(std::list<grouplist> groups, int last, int mode = 0)
    {
        window->list_group = std::move(groups);
        window->last_group_id = last;
        window->mode = mode;
        window->fill_combo_group();
    }
};

TEST_F(GroupSelectorTest, TextsKeysAndTheRememberedGroup)
{
    const struct {
        int last;
        // Each text is "(id) desc" and the key is the id, except that id 0 reads "(id) All". The
        // entry whose id equals last is current; no match (9) leaves the first entry current.
        const char *expected;
    } cases[] = {
        {0, "(3) Sat=3;*(id) All=0;(7) =7;"},
        {9, "*(3) Sat=3;(id) All=0;(7) =7;"},
        {7, "(3) Sat=3;(id) All=0;*(7) =7;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.last);
        open();
        fill({{3, "Sat"}, {0, "All"}, {7, ""}}, c.last);
        EXPECT_EQ(entries(window->cb_group), c.expected);
        window.reset();
    }
}

// Of two entries with the remembered id, the later one ends up current.
TEST_F(GroupSelectorTest, LastOfTwoEqualIdsIsCurrent)
{
    open();
    fill({{4, "first"}, {-2, "minus"}, {4, "second"}}, 4);
    EXPECT_EQ(entries(window->cb_group), "(4) first=4;(-2) minus=-2;*(4) second=4;");
}

// Filled once in mode 0, then calls in modes 1 and 2 leave the single earlier entry untouched.
TEST_F(GroupSelectorTest, OnlyTheStartUpModeFillsIt)
{
    open();
    fill({{3, "Sat"}}, 3);
    for (int mode : {1, 2}) {
        fill({{3, "Sat"}, {5, "Cable"}}, 5, mode);
        EXPECT_EQ(entries(window->cb_group), "*(3) Sat=3;");
    }
}

// No groups gives no entries and a null current entry.
TEST_F(GroupSelectorTest, NoGroupsNoEntryAndNoCurrent)
{
    open();
    fill({}, 0);
    EXPECT_EQ(entries(window->cb_group), "");
    EXPECT_EQ(window->cb_group->getCurrent(), nullptr);
}
