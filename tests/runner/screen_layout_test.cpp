// The screen laid out as lines of characters: lines by height, columns by x
// position from the leftmost text, the focus in brackets, a highlighted row
// marked with ">".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/screen_layout.h"

namespace {

// Each text gets the same 100 by 30 area, so only x, y, the content and the selected flag vary
// from case to case.
gCanvasItem text(int x, int y, const char *content, bool selected = false)
{
    gCanvasItem item;
    item.kind = gCanvasItem::Text;
    item.area = eRect(x, y, 100, 30);
    item.text = content;
    item.selected = selected;
    return item;
}

// A fill is drawn selected and spans 700 by 500 pixels from x 0. It checks that neither its
// selection nor its left edge at 0 reaches the layout: the texts' columns are still counted from
// the leftmost text.
gCanvasItem fill(int x, int y)
{
    gCanvasItem item;
    item.kind = gCanvasItem::Fill;
    item.area = eRect(x, y, 700, 500);
    item.selected = true;
    return item;
}

struct LayoutCase {
    const char *name;
    std::vector<gCanvasItem> items;
    std::vector<std::string> lines;
};

TEST(ScreenLayout, TextsByPlaceWithTheirMarks)
{
    // In the second case the leftmost text sits at x 70, which is column 0. So x 150 gives (150 -
    // 70) / 8 = 10 columns, after the two-character mark that every line starts with. That is 12
    // blanks before "at 10". "at 3" would start inside "at 10", so it is set one blank after it.
    const LayoutCase cases[] = {
        {"nothing drawn", {}, {}},
        {"columns of eight pixels from the leftmost text",
         {text(70, 60, "Title"), text(150, 100, "at 10"), text(94, 100, "at 3")},
         {"  Title", "            at 10 at 3"}},
        {"a label a little lower than its field shares its line, further down starts another",
         {text(75, 145, "Group:"), text(140, 140, "Sat"), text(75, 155, "Nr."), text(150, 164, "next")},
         {"  Group:  Sat", "  Nr.      next"}},
        {"a text that reaches into the next one's column is set one blank after it",
         {text(70, 0, "long label"), text(78, 0, "x"), text(174, 0, "at 13")},
         {"  long label x at 13"}},
        {"the focused text of a line in brackets",
         {text(70, 0, "User:"), text(120, 0, "demo", true), text(200, 0, "Top:")},
         {"  User: [demo]    Top:"}},
        {"a line drawn all as selected is marked, without brackets",
         {text(70, 0, "head"), text(70, 30, "1", true), text(118, 30, "ann", true), text(70, 60, "2")},
         {"  head", "> 1     ann", "  2"}},
        {"a text of several lines goes on below at its own column",
         {text(70, 0, "x"), text(230, 0, "Info\n\nDevices: 3", true)},
         {"  x                   [Info", "                      ", "                      Devices: 3]"}},
        {"fills and frames neither show nor move the left edge",
         {fill(0, 0), text(200, 10, "alone"), fill(0, 10)},
         {"  alone"}},
        {"columns count characters, not bytes", {text(70, 0, "äöü"), text(110, 0, "x")}, {"  äöü  x"}},
    };
    // Each case is compared on its own, and its name goes into the failure message.
    for (const LayoutCase &c : cases)
        EXPECT_EQ(runner::layoutScreen(c.items), c.lines) << c.name;
}

TEST(ScreenLayout, ScaleDecidesColumnsAndLines)
{
    std::vector<gCanvasItem> items = {text(0, 0, "a"), text(40, 12, "b")};
    // With the default scale, "b" at x 40 is 40 / 8 = 5 columns in, which makes 2 + 5 = 7 blanks.
    // Its y of 12 puts it on a line of its own.
    EXPECT_EQ(runner::layoutScreen(items), (std::vector<std::string>{"  a", "       b"}));
    runner::LayoutScale wide;
    wide.pixelsPerColumn = 20;
    wide.sameLinePixels = 12;
    // With 20 pixels per column, x 40 is column 2, just one blank after "a". A y of 12 now lies
    // within sameLinePixels, so both texts share one line.
    EXPECT_EQ(runner::layoutScreen(items, wide), (std::vector<std::string>{"  a b"}));
}

}  // namespace
