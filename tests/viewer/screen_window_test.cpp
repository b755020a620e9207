// The viewer in a window on an X display, worked with the keyboard as a person
// at a desktop would: keys reach the plug-in as the remote control's, and the
// window shows what the runner prints and pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/http_response.h"
#include "support/loopback_http_server.h"
#include "support/png_image.h"
#include "support/sanitizer_report.h"
#include "support/x_display.h"
#include "viewer_run.h"

namespace {

const char document[] =
    "<statistics><db><devices>4</devices><users>2</users><groups>1</groups>"
    "<list-g><id>3</id><desc>Sat</desc></list-g></db>"
    "<list-a><user>ann</user><uptime>90061</uptime><record>180000</record><os>L</os>"
    "<des>living room</des><group>3</group></list-a>"
    "<list-b><user>rex</user><uptime>100</uptime><record>63115200</record><os>L</os>"
    "<des>attic</des><group>3</group></list-b></statistics>";

const int waitMs = 30000;

TEST(ScreenWindow, KeysOfTheKeyboardWorkTheViewerAndTheWindowShowsItsScreen)
{
    std::string why = kit::XDisplay::problem();
    if (why.empty())
        why = ViewerRunner::problem();
    if (!why.empty())
        GTEST_SKIP() << why;
    kit::XDisplay display;
    if (!display.valid())
        GTEST_SKIP() << "Xvfb installed, but no X server came up";

    kit::LoopbackHttpServer server(kit::xmlHttpResponse("HTTP/1.1 200 OK", document));
    ViewerRunner viewer;
    kit::ScratchDir pictures;
    ViewerRun request;
    request.etcSettings = "USERNAME=alice\nSERVERNAME=" + server.url() + "\n";
    request.keysFromInput = true;  // "wait" from here, keys from the window
    request.pictureDir = pictures.path();
    request.windowDisplay = display.display();
    kit::ChildProcess runner;
    ASSERT_TRUE(viewer.start(request, runner));

    // The start-up download, then F2 (green) asks for the group in the selector, and a
    // typed r, with the list and not the user's input holding the focus, is red.
    runner.writeStdin("wait sleep:1\n");
    ASSERT_TRUE(runner.waitForStdout("== after sleep:1 ==", waitMs)) << runner.out() << runner.err();
    std::string window = display.findWindow("veltari-runner", waitMs);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(display.pressKeys(window, "F2"));
    ASSERT_TRUE(server.waitForRequests(2, waitMs));
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{"/getXML.php?group=0&limit=10", "/getXML.php?group=3&limit=10"}));
    runner.writeStdin("wait sleep:2\n");
    ASSERT_TRUE(runner.waitForStdout("== after sleep:2 ==", waitMs));
    ASSERT_TRUE(display.pressKeys(window, "r"));
    runner.writeStdin("sleep:3\n");
    ASSERT_TRUE(runner.waitForStdout("== after sleep:3 ==", waitMs));
    kit::RunnerScreens screens(runner.out());
    EXPECT_EQ(textsOf(screens.screen("after green"), "eStatusBar"), std::vector<std::string>{"downloading XML..."});
    EXPECT_EQ(textsOf(screens.screen("after red"), "eLabel").at(4), "Record") << runner.out();

    // The window shows exactly the picture of the last screen printed.
    char last[16];
    std::snprintf(last, sizeof last, "%03zu-sleep-3.png", screens.all().size() - 1);
    ASSERT_TRUE(display.screenshot(window, pictures.file("window.png")));
    kit::PngImage shot(pictures.file("window.png")), picture(pictures.file(last));
    EXPECT_EQ(shot.format(), "PNG 720x576 8-bit RGB");
    EXPECT_EQ(kit::differingPixels(shot, picture), 0) << last;

    // Escape is cancel: the window closes and the plug-in ends.
    ASSERT_TRUE(display.pressKeys(window, "Escape"));
    EXPECT_EQ(runner.waitExit(waitMs), 0) << runner.err();
    EXPECT_EQ(kit::sanitizerReport(runner.err()), "") << runner.err();
}

}  // namespace
