// The ranking list: what an entry draws and where, its cached paragraphs, its own
// copy of the record, and how fill_vlist refills the list and the status line.
#include <gtest/gtest.h>

#include <vector>

#include "host/eskin.h"
#include "host/gcanvas.h"
#include "host/gpainter.h"
#include "value_listbox.h"
#include "window_fixture.h"

namespace {

// The fields, in the order the last test reads them, are nr, user, uptime, record, os, des and
// group. The uptime 90061 is 1 day, 1 hour, 1 minute and 1 second, so it shows as "1d 01h 01m".
// The record 31557600 is one 365.25-day year.
const valuelist ann{7, "ann", 90061, 31557600, "Linux", "living room", 3};

struct Drawn {
    eString text;
    eRect area;
    int align;
    int fontSize;
};

// Paints the entry onto a fresh canvas with four arbitrary colours, checks that redraw hands back
// the entry's kind, and returns only the text items, in drawing order, so column i is texts[i].
std::vector<Drawn> draw(Value_ListBox &entry, const eRect &rect)
{
    gCanvas canvas;
    gPainter painter(canvas, ePoint(0, 0), "test");
    const eString &returned = entry.redraw(&painter, rect, 0x111111, 0x222222, 0x333333, 0x444444, 0);
    EXPECT_EQ(returned, entry.kind);
    std::vector<Drawn> texts;
    for (const gCanvasItem &item : canvas.items())
        if (item.kind == gCanvasItem::Text)
            texts.push_back({item.text, item.area, item.align, item.fontSize});
    return texts;
}

class ValueListBoxTest : public ::testing::Test {
protected:
    // Every column is expected at font size 17, the size set here for "eStatusBar". TearDown
    // resets the skin so this font does not reach other tests.
    void SetUp() override { eSkin::getActive()->setFont("eStatusBar", gFont("Status", 17)); }
    void TearDown() override { eSkin::getActive()->reset(); }
    eWindow window{0};
    // Entries made with new Value_ListBox(list, ...) join this list. The delete test shows that
    // deleting an entry takes it out again.
    eListBox<Value_ListBox> *list = new eListBox<Value_ListBox>(&window);
};

}  // namespace

TEST_F(ValueListBoxTest, DrawsFourColumnsAtTheirPlaces)
{
    auto *entry = new Value_ListBox(list, "upt", ann);
    std::vector<Drawn> texts = draw(*entry, eRect(10, 20, 570, 30));
    ASSERT_EQ(texts.size(), 4u);
    const struct {
        const char *text;
        int x, width;
    } columns[] = {{"7", 10, 60}, {"1d 01h 01m", 70, 150}, {"ann", 220, 220}, {"living room", 440, 140}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(columns[i].text);
        EXPECT_EQ(texts[i].text, columns[i].text);
        EXPECT_EQ(texts[i].area, eRect(columns[i].x, 20, columns[i].width, 30));
        EXPECT_EQ(texts[i].fontSize, 17);
    }
    // The number column is drawn with align 2 and the duration column with align 0.
    EXPECT_EQ(texts[0].align, 2);
    EXPECT_EQ(texts[1].align, 0);
}

TEST_F(ValueListBoxTest, NoColumnReachesPastTheEndOfItsRow)
{
    // The widths of the four columns in a row of each width: the last column
    // is 150 wide where the row leaves room for it, else what is left.
    const struct {
        int rowWidth;
        int widths[4];
    } cases[] = {
        {570, {60, 150, 220, 140}}, {700, {60, 150, 220, 150}}, {580, {60, 150, 220, 150}}, {400, {60, 150, 190, 0}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rowWidth);
        // A stack entry with no list draws the same way, so drawing depends only on the entry and
        // the rect.
        Value_ListBox entry(nullptr, "upt", ann);
        std::vector<Drawn> texts = draw(entry, eRect(5, 0, c.rowWidth, 30));
        ASSERT_EQ(texts.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(texts[i].area.width(), c.widths[i]) << "column " << i + 1;
    }
}

// Kind "rec" shows the record instead of the uptime, and a negative nr is printed as it is. A kind
// that is neither "upt" nor "rec" draws an empty duration, yet that paragraph still gets a font.
TEST_F(ValueListBoxTest, KindChoosesTheDuration)
{
    valuelist negative = ann;
    negative.nr = -3;
    auto *record = new Value_ListBox(list, "rec", negative);
    auto *other = new Value_ListBox(list, "xyz", ann);
    std::vector<Drawn> rec = draw(*record, eRect(0, 0, 570, 30));
    EXPECT_EQ(rec[0].text, "-3");
    EXPECT_EQ(rec[1].text, "365d 06h 00m");
    std::vector<Drawn> none = draw(*other, eRect(0, 0, 570, 30));
    EXPECT_EQ(none[1].text, "");
    EXPECT_EQ(other->para_value->hasFont(), true);
}

TEST_F(ValueListBoxTest, LaterDrawingsReuseTheFirstParagraphs)
{
    // liveCount tracks live paragraphs. The first drawing makes exactly four, and later drawings
    // must make none.
    int before = eTextPara::liveCount();
    auto *entry = new Value_ListBox(list, "upt", ann);
    draw(*entry, eRect(10, 20, 570, 30));
    eTextPara *first[] = {entry->para_nr, entry->para_value, entry->para_user, entry->para_des};
    EXPECT_EQ(eTextPara::liveCount(), before + 4);

    // The second drawing uses another origin and height. The paragraphs are moved (the user column
    // goes to 30 + 210 = 240) but keep the 30-pixel height of the first drawing.
    std::vector<Drawn> taller = draw(*entry, eRect(30, 60, 570, 50));
    eTextPara *second[] = {entry->para_nr, entry->para_value, entry->para_user, entry->para_des};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first[i], second[i]);
    EXPECT_EQ(eTextPara::liveCount(), before + 4);
    EXPECT_EQ(taller[2].area, eRect(240, 60, 220, 30));  // moved, still 30 high

    delete entry;  // releases its paragraphs and leaves the list
    EXPECT_EQ(eTextPara::liveCount(), before);
    EXPECT_EQ(list->getCount(), 0);
}

// The entry registers its kind as its text, with key 0, key type 0, help text " " and selectable
// 3. The first entry added becomes the list's current entry.
TEST_F(ValueListBoxTest, RegistersKindAsTextWithKeyZero)
{
    auto *entry = new Value_ListBox(list, "rec", ann);
    EXPECT_EQ(entry->getText(), "rec");
    EXPECT_EQ(entry->getKey(), 0);
    EXPECT_EQ(entry->getKeyType(), 0);
    EXPECT_EQ(entry->getHelpText(), " ");
    EXPECT_EQ(entry->getSelectable(), 3);
    EXPECT_EQ(list->getCurrent(), entry);
}

class FillVlistTest : public WindowTest {
protected:
    // Renders each row of vlist as "kind nr user", so whole lists compare as vectors of strings.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> rows;
        for (const eListBoxEntry *e : window->vlist->getEntries()) {
            auto *entry = static_cast<const Value_ListBox *>(e);
            rows.push_back(entry->kind + " " + std::to_string(entry->nr) + " " + entry->user);
        }
        return rows;
    }
    using Rows = std::vector<std::string>;
};

// Sort 0 shows list_uptime and sort 1 shows list_record, each in the order stored. With focus
// moved to vlist, the status asks for ok.
TEST_F(FillVlistTest, ShowsTheRankingThatSortSelects)
{
    open();
    window->list_uptime = {{1, "zed", 60, 0, "", "", 0}, {2, "amy", 50, 0, "", "", 0}, {3, "kim", 40, 0, "", "", 0}};
    window->list_record = {{1, "bob", 0, 900, "", "", 0}};
    window->fill_vlist();
    EXPECT_EQ(shown(), (Rows{"upt 1 zed", "upt 2 amy", "upt 3 kim"}));  // in record order
    EXPECT_EQ(window->lb_value->getText(), "Uptime");
    EXPECT_EQ(window->getFocus(), window->vlist);
    EXPECT_EQ(window->status->getText(), "press ok for details");

    window->sort = 1;
    window->fill_vlist();
    EXPECT_EQ(shown(), (Rows{"rec 1 bob"}));
    EXPECT_EQ(window->lb_value->getText(), "Record");

    // Any other sort value clears the rows but leaves the header and status from the previous
    // fill.
    window->sort = 7;  // neither ranking: emptied, header kept
    window->fill_vlist();
    EXPECT_EQ(shown(), Rows{});
    EXPECT_EQ(window->lb_value->getText(), "Record");
    EXPECT_EQ(window->status->getText(), "press ok for details");
}

// The uptime list is empty here, yet a non-empty record list is enough for the ok prompt and the
// focus move.
TEST_F(FillVlistTest, EitherRankingCountsForTheStatus)
{
    open();
    window->list_record = {{1, "bob", 0, 900, "", "", 0}};
    window->setFocus(window->cb_top);
    window->fill_vlist();
    EXPECT_EQ(shown(), Rows{});
    EXPECT_EQ(window->lb_value->getText(), "Uptime");
    EXPECT_EQ(window->getFocus(), window->vlist);
    EXPECT_EQ(window->status->getText(), "press ok for details");
}

// With both lists empty, each sort shows "User or Group not found" and focus stays on cb_top.
TEST_F(FillVlistTest, NothingFoundLeavesTheFocus)
{
    open();
    for (int sort : {0, 1}) {
        window->sort = sort;
        window->setFocus(window->cb_top);
        window->fill_vlist();
        EXPECT_EQ(shown(), Rows{});
        EXPECT_EQ(window->lb_value->getText(), sort ? "Record" : "Uptime");
        EXPECT_EQ(window->status->getText(), "User or Group not found");
        EXPECT_EQ(window->getFocus(), window->cb_top);
    }
}

// The entry holds its own copy of each field, so emptying both lists afterwards leaves every value
// readable.
TEST_F(FillVlistTest, EntryKeepsItsRecordAfterTheListsAreEmptied)
{
    open();
    window->list_uptime = {ann};
    window->fill_vlist();
    window->list_uptime.clear();
    window->list_record.clear();
    Value_ListBox *entry = window->vlist->getCurrent();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->nr, 7);
    EXPECT_EQ(entry->user, "ann");
    EXPECT_EQ(entry->uptime, 90061);
    EXPECT_EQ(entry->record, 31557600);
    EXPECT_EQ(entry->os, "Linux");
    EXPECT_EQ(entry->des, "living room");
    EXPECT_EQ(entry->group, 3);
}
