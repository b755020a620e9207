// The runner program: loads the test plug-in with dlopen, plays key scripts against
// it, prints the screen and exits with the plug-in's result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/http_response.h"
#include "support/loopback_http_server.h"
#include "support/png_image.h"
#include "support/runner_screens.h"
#include "support/sanitizer_report.h"
#include "support/scratch_dir.h"

namespace {

// The argv is the runner, then the given options, then the test plug-in as the last word, matching
// the "p.so" position the options tests accept. The proxy variables are unset so the child does
// not inherit any from the test's own environment.
kit::CommandResult runner(const std::vector<std::string> &arguments, const std::vector<std::string> &environment = {})
{
    kit::ChildOptions options;
    options.argv = {RUNNER_PATH};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.argv.push_back(TEST_PLUGIN_PATH);
    options.env = environment;
    options.unsetEnv = kit::proxyVariables;
    return kit::runCommand(options, 30000);
}

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The texts of a screen as "SOURCE X,Y WxH COLOURS TEXT".
std::vector<std::string> described(const kit::ScreenTexts &screen)
{
    // Colours come as "#ink/#background"; that layout is what mismatches() below cuts apart by
    // offset.
    std::vector<std::string> lines;
    for (const kit::ScreenText &t : screen)
        lines.push_back(t.source + " " + std::to_string(t.x) + "," + std::to_string(t.y) + " " +
                        std::to_string(t.width) + "x" + std::to_string(t.height) + " " + t.colours + " " + t.text);
    return lines;
}

TEST(Runner, LoadsThePluginPlaysKeysAndExitsWithItsResult)
{
    // Typing "abxc" leaves "abc" in the input, as the status bar after red shows, so the input
    // drops letters outside its range. Exit status 7 is the plug-in's own return value.
    kit::CommandResult run = runner({"--print", "--keys", "text:abxc red down down ok ok green"});
    EXPECT_EQ(run.status, 7) << run.err;
    kit::RunnerScreens screens(run.out);
    std::vector<std::string> start = described(screens.screen("start"));
    // The start screen lists seven texts; only the window title, the input, the first list row and
    // the status bar are checked here.
    ASSERT_EQ(start.size(), 7u) << run.out;
    EXPECT_EQ(start[0], "eWindow 70,60 400x30 #ffffff/#2b4f8c Runner test window");
    EXPECT_EQ(start[1], "eNumber 75,95 200x30 #0c1830/#e8eef8 ");  // the text input: focused, empty
    EXPECT_EQ(start[3], "eListBox 75,130 390x30 #f0f3f8/#12203a first");
    EXPECT_EQ(start[6], "eStatusBar 75,350 390x30 #f0f3f8/#0a1428 ready");
    // "after ok" labels two screens; the number picks the first or second of them.
    EXPECT_EQ(textOf(screens.screen("after red"), "eStatusBar"), "red: abc");
    // The first ok opened the box, the second closed it.
    EXPECT_EQ(textsOf(screens.screen("after ok", 1), "eMessageBox"),
              (std::vector<std::string>{"Choice", "You chose second"}));
    EXPECT_EQ(textsOf(screens.screen("after ok", 2), "eMessageBox"), std::vector<std::string>{});
    EXPECT_EQ(textOf(screens.screen("after ok", 2), "eStatusBar"), "box closed with 1");
    EXPECT_TRUE(screens.screen("after green").empty());  // the window has gone
    EXPECT_EQ(screens.all().back().label, "plug-in returned 7");
}

TEST(Runner, LayoutPlacesTextsByPositionAndMarksTheFocus)
{
    // Two moves down in a row show once; the focused input beside its hint is
    // in brackets, the list's current row and the box's button (each alone on
    // their line) are marked.
    kit::CommandResult run = runner({"--print-layout", "--keys", "text:ab down down up ok ok green"});
    EXPECT_EQ(run.status, 7) << run.err;
    // The title line and the three list rows are repeated in every block. Only the "> " marker and
    // the status line change between steps. The screen after green is an empty block.
    const std::string window = "  Runner test window\n";
    const std::string list = "  first\n  second\n  third\n";
    EXPECT_EQ(run.out, "\n== start ==\n" + window + "  []                        a to c only\n" + list + "  ready\n" +
                           "\n== after text:ab ==\n" + window + "  [ab]                      a to c only\n" + list +
                           "  ready\n" + "\n== after down (2 times) ==\n" + window +
                           "  ab                        a to c only\n" + "  first\n> second\n  third\n  ready\n" +
                           "\n== after up ==\n" + window + "  ab                        a to c only\n" +
                           "> first\n  second\n  third\n  ready\n" + "\n== after ok ==\n" + window +
                           "  ab                        a to c only\n" + "> first\n  second\n  third\n  ready\n" +
                           "                         Choice\n" + "                           You chose first\n" +
                           ">                          OK\n" + "\n== after ok ==\n" + window +
                           "  ab                        a to c only\n" +
                           "> first\n  second\n  third\n  box closed with 1\n" + "\n== after green ==\n" +
                           "\n== plug-in returned 7 ==\n")
        << run.out;
}

TEST(Runner, CancelClosesTheWindowWithZero)
{
    kit::CommandResult run = runner({"--keys", "cancel"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");  // nothing printed unless asked
}

TEST(Runner, WaitRunsTheLoopUntilTheTransferIsDone)
{
    kit::LoopbackHttpServer server;
    // The 404 reply is held back for 300 before it is sent. So the status bar still reads
    // "downloading" after blue, and only the wait step lets the transfer finish and show "got 0
    // 404 Not Here".
    server.route("/getXML.php", {kit::httpResponse("HTTP/1.1 404 Not Here", ""), 300});
    kit::CommandResult run = runner({"--print", "--keys", "blue wait cancel"},
                                    {"RUNNER_TEST_URL=" + server.url() + "/getXML.php?group=1&limit=10"});
    EXPECT_EQ(run.status, 0) << run.err;
    kit::RunnerScreens screens(run.out);
    EXPECT_EQ(textOf(screens.screen("after blue"), "eStatusBar"), "downloading") << run.out;
    EXPECT_EQ(textOf(screens.screen("after wait"), "eStatusBar"), "got 0 404 Not Here") << run.out;
    // Exactly one request reached the server, with its query string intact.
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/getXML.php?group=1&limit=10"});
}

TEST(Runner, ClosingWhileATransferRunsEndsCleanly)
{
    // The host takes the unfinished transfer down at exit (the sanitizer build
    // would report it as lost otherwise).
    kit::LoopbackHttpServer server;
    // The reply is held back for 5000, so cancel closes the window while the transfer is still
    // open. The empty sanitizer report shows nothing was left behind at exit.
    server.route("/slow", {kit::httpResponse("HTTP/1.1 200 OK", ""), 5000});
    kit::CommandResult run = runner({"--keys", "blue cancel"}, {"RUNNER_TEST_URL=" + server.url() + "/slow"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(kit::sanitizerReport(run.err), "") << run.err;
}

TEST(Runner, MisuseAndEndsOfScript)
{
    // Misuse and unreadable scripts exit with 2. Running out of steps while the plug-in still runs
    // exits with 125. Failures are labelled with the second argument, the value of the first
    // option.
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char *message;
    } cases[] = {
        {{"--keys", "ok purple"}, 2, "unknown step \"purple\""},
        {{"--keys", "down down"}, 125, "the steps ran out while the plug-in still runs"},
        {{"--script", "/nonexistent/steps"}, 2, "cannot read /nonexistent/steps"},
        {{"--wait-limit", "soon", "--keys", "cancel"}, 2, "--wait-limit wants SECONDS"},
    };
    for (const auto &c : cases) {
        kit::CommandResult run = runner(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[1] << "\n" << run.err;
        EXPECT_TRUE(has(run.err, c.message)) << c.arguments[1] << "\n" << run.err;
    }
}

TEST(Runner, TextsComeFromTheBoundCatalogue)
{
    kit::CommandResult run =
        runner({"--print", "--locale-dir", CATALOGUE_DIR, "--text-domain", "runnertest", "--keys", "cancel"},
               {"LANG=C.UTF-8", "LC_ALL=", "LANGUAGE=xx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(textOf(kit::RunnerScreens(run.out).screen("start"), "eStatusBar"), "bereit") << run.out;
}

// The files in dir, by name.
std::vector<std::string> filesIn(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Sorting makes the comparison independent of the order the directory lists its entries in.
    std::sort(names.begin(), names.end());
    return names;
}

// Both tests treat the right and bottom edges as outside. Boxes {0,0,10,10} and {10,0,5,5} only
// touch, since 10 < 10 fails, so they do not overlap.
struct Box {
    int x, y, width, height;
    bool overlaps(const Box &o) const
    {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// What a picture shows wrong against its screen as --print-all lists it: each
// text's background colour fills most of its area and its own colour inks some
// of it (unless a later window lies over it); beyond the windows all is black.
std::vector<std::string> mismatches(const kit::PngImage &picture, const kit::Screen &screen)
{
    std::vector<std::string> found;
    std::vector<Box> windows;
    // Only filled shapes from a window or a message box count as areas that may hold colour;
    // frames are left out.
    for (const kit::ScreenShape &s : screen.shapes)
        if (!s.frame && (s.source == "eWindow" || s.source == "eMessageBox"))
            windows.push_back({s.x, s.y, s.width, s.height});
    for (size_t i = 0; i < screen.texts.size(); ++i) {
        const kit::ScreenText &t = screen.texts[i];
        Box area{t.x, t.y, t.width, t.height};
        bool covered = false;
        for (const kit::ScreenShape &s : screen.shapes)
            covered |= s.textsBefore > i && s.source != t.source && area.overlaps({s.x, s.y, s.width, s.height});
        if (covered)
            continue;
        // "#ffffff/#2b4f8c" gives ink 0xffffff from offset 1 and background 0x2b4f8c from offset
        // 9.
        std::uint32_t ink = std::stoul(t.colours.substr(1, 6), nullptr, 16);
        std::uint32_t under = std::stoul(t.colours.substr(9, 6), nullptr, 16);
        std::map<std::uint32_t, int> colours = picture.colourCounts(t.x, t.y, t.width, t.height);
        // The background must be the commonest colour in the text's area. Ink must occur at least
        // once, which is checked only for non-empty texts, since an empty input draws no letters.
        if (kit::commonestColour(colours) != under)
            found.push_back("not on its background: " + t.text);
        if (!t.text.empty() && colours.count(ink) == 0)
            found.push_back("no ink: " + t.text);
    }
    // Every pixel is scanned. The first non-black pixel outside all windows is reported and the
    // scan stops, so this adds at most one entry.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            bool inside = std::any_of(windows.begin(), windows.end(), [&](const Box &w) { return w.contains(x, y); });
            if (!inside && picture.pixel(x, y) != 0) {
                found.push_back("colour outside the windows at " + std::to_string(x) + "," + std::to_string(y));
                return found;
            }
        }
    return found;
}

TEST(Runner, PngWritesEveryShownScreenAsAPictureOfIt)
{
    kit::ScratchDir dir;
    kit::CommandResult run = runner({"--print-all", "--png", dir.path(), "--keys", "text:ab red down ok ok green"});
    EXPECT_EQ(run.status, 7) << run.err;
    // Pictures are numbered from 000 in screen order and named after the step, with "text:ab"
    // written as "text-ab".
    const std::vector<std::string> names = {"000-start.png", "001-text-ab.png", "002-red.png",  "003-down.png",
                                            "004-ok.png",    "005-ok.png",      "006-green.png"};
    ASSERT_EQ(filesIn(dir.path()), names);
    kit::RunnerScreens screens(run.out);
    // Eight screens are printed for seven pictures; the closing "plug-in returned 7" screen gets
    // no picture.
    ASSERT_EQ(screens.all().size(), names.size() + 1);  // and "plug-in returned 7"
    for (size_t i = 0; i < names.size(); ++i) {
        kit::PngImage picture(dir.file(names[i]));
        EXPECT_EQ(picture.format(), "PNG 720x576 8-bit RGB") << names[i];
        ASSERT_TRUE(picture.valid()) << names[i];
        // Picture i is compared with screen i, relying on the pictures and the printed screens
        // coming in the same order.
        EXPECT_EQ(mismatches(picture, screens.all()[i]), std::vector<std::string>{})
            << names[i] << " against " << screens.all()[i].label;
    }
}

TEST(Runner, PngWantsAFolderToWriteTo)
{
    kit::ScratchDir dir;
    // The folder "missing" does not exist, so --png is refused with status 2 before any step runs.
    kit::CommandResult run = runner({"--png", dir.file("missing"), "--keys", "cancel"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(has(run.err, "--png wants a folder to write to")) << run.err;
}

}  // namespace
