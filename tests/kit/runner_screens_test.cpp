// Reading the runner's printed screens back.
#include <gtest/gtest.h>

#include "support/runner_screens.h"

namespace {

using Texts = std::vector<std::string>;

// Each screen starts at a "== label ==" line. Its lines give source, x,y, widthxheight, colours
// and a quoted text with backslash escapes. Labels can repeat, as "after ok" does, and the last
// two screens hold nothing.
const char printed[] =
    "== start ==\n"
    "eWindow 70,60 580x30 #ffffff/#404080 \"Quintara v0.4\"\n"
    "eStatusBar 75,490 570x30 #ffffff/#101020 \"downloading XML...\"\n"
    "== after wait ==\n"
    "eListBox 75,220 60x25 #ffffff/#4060c0 \"1\"\n"
    "eListBox 135,220 150x25 #ffffff/#4060c0 \"1d 01h 01m\"\n"
    "eListBox 285,220 220x25 #ffffff/#4060c0 \"say \\\"hi\\\" \\\\o/\"\n"
    "eListBox 505,220 150x25 #ffffff/#4060c0 \"den\"\n"
    "eListBox 75,245 60x25 #ffffff/#202040 \"2\"\n"
    "== after ok ==\n"
    "eMessageBox 250,200 200x30 #ffffff/#404080 \"Info\"\n"
    "eMessageBox 255,230 190x60 #ffffff/#202040 \"User:  ann\\nGroup:  Sat\"\n"
    "== after ok ==\n"
    "eMessageBox 250,200 200x30 #ffffff/#404080 \"Info\"\n"
    "== after cancel ==\n"
    "== plug-in returned 0 ==\n";

TEST(RunnerScreens, ScreensByLabelWithTheirTexts)
{
    kit::RunnerScreens screens(printed);
    // The six screens include the empty ones; a label is the text between the == marks.
    ASSERT_EQ(screens.all().size(), 6u);
    EXPECT_EQ(screens.all().back().label, "plug-in returned 0");
    // screen(label, n) picks the n-th screen with that label, counting from 1, and without n the
    // last one. A missing label or index gives an empty list.
    const kit::ScreenText &title = screens.screen("start").at(0);
    EXPECT_EQ(title.source, "eWindow");
    EXPECT_EQ(std::vector<int>({title.x, title.y, title.width, title.height}), std::vector<int>({70, 60, 580, 30}));
    EXPECT_EQ(title.colours, "#ffffff/#404080");
    // textOf and textsOf pick texts by their source, and the escapes \n and \" have been turned
    // back into a newline and a quote.
    EXPECT_EQ(textOf(screens.screen("start"), "eStatusBar"), "downloading XML...");
    EXPECT_EQ(textsOf(screens.screen("after ok", 1), "eMessageBox"), (Texts{"Info", "User:  ann\nGroup:  Sat"}));
    EXPECT_EQ(textsOf(screens.screen("after ok"), "eMessageBox"), Texts{"Info"});  // the last one
    EXPECT_TRUE(screens.screen("after ok", 3).empty());
    EXPECT_TRUE(screens.screen("after red").empty());
    // last passes over the two empty screens at the end and gives the second "after ok".
    EXPECT_EQ(textsOf(screens.last(), "eMessageBox"), Texts{"Info"});  // the last that showed anything
    // boxes gathers the eMessageBox texts of every screen in order.
    EXPECT_EQ(screens.boxes(), (Texts{"Info", "User:  ann\nGroup:  Sat", "Info"}));
}

TEST(RunnerScreens, RankingRowsAreWholeRowsOfFourCells)
{
    kit::RunnerScreens screens(printed);
    // The list box cells at y 220 make a row of four, and the single cell at y 245 makes a row
    // that is left out.
    std::vector<kit::RankingRow> rows = kit::rankingRows(screens.screen("after wait"));
    ASSERT_EQ(rows.size(), 1u);  // the second row has one cell only
    // text joins the cells with |, and withoutRank leaves out the first cell.
    EXPECT_EQ(rows[0].text(), "1|1d 01h 01m|say \"hi\" \\o/|den");
    EXPECT_EQ(rows[0].withoutRank(), "1d 01h 01m|say \"hi\" \\o/|den");
}

TEST(RunnerScreens, PrintAllGivesTheSameTextsAndTheShapesInOrder)
{
    // In this format, text lines carry "fg on bg" and an alignment. They are read into the same
    // ScreenText as the plain format, with the colours joined as fg/bg.
    kit::RunnerScreens screens(
        "== start ==\n"
        "fill eWindow 68,60 404x332 #2b4f8c\n"
        "text eWindow 70,60 400x30 #ffffff on #2b4f8c left \"Runner \\\"test\\\"\"\n"
        "frame eNumber 75,95 200x30 #0a1226\n");
    const kit::Screen &start = screens.all().at(0);
    ASSERT_EQ(start.texts.size(), 1u);
    EXPECT_EQ(start.texts[0].source, "eWindow");
    EXPECT_EQ(std::vector<int>({start.texts[0].x, start.texts[0].y, start.texts[0].width, start.texts[0].height}),
              std::vector<int>({70, 60, 400, 30}));
    EXPECT_EQ(start.texts[0].colours, "#ffffff/#2b4f8c");
    EXPECT_EQ(start.texts[0].text, "Runner \"test\"");
    // fill and frame lines become shapes in the order printed, and frame tells them apart.
    // textsBefore counts the texts printed before the shape: 0 for the fill and 1 for the frame
    // that follows the text line.
    ASSERT_EQ(start.shapes.size(), 2u);
    EXPECT_FALSE(start.shapes[0].frame);
    EXPECT_EQ(start.shapes[0].source + " " + start.shapes[0].colour, "eWindow #2b4f8c");
    EXPECT_EQ(std::vector<int>({start.shapes[0].x, start.shapes[0].y, start.shapes[0].width, start.shapes[0].height}),
              std::vector<int>({68, 60, 404, 332}));
    EXPECT_EQ(start.shapes[0].textsBefore, 0u);
    EXPECT_TRUE(start.shapes[1].frame);
    EXPECT_EQ(start.shapes[1].textsBefore, 1u);
}

}  // namespace
