// Every text the viewer draws shows whole in the area the window gives it, in
// English and in every language of po/, on screens filled with long data as a
// server sends it; the ranking list's columns end where the list ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/econfig.h"
#include "support/http_response.h"
#include "support/loopback_http_server.h"
#include "support/loopback_ports.h"
#include "support/text_width.h"
#include "viewer_run.h"

namespace {

const char ok[] = "HTTP/1.1 200 OK";
const char longUser[] = "wohnzimmer_empfaenger_ostsee1";  // 29 bytes
const char longGroup[] = "Satellitenfreunde Niederrhein-Westfalen";

// The start-up answer: long group names, the long user name at the top.
std::string startUpDocument()
{
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><uptime><db><devices>48213</devices>"
               "<users>39120</users><groups>4</groups><list-g><id>2</id><desc>") +
           longGroup +
           "</desc></list-g><list-g><id>3</id><desc>Kabelempfang und Antennentechnik S\xc3\xbc"
           "d</desc></list-g><list-g><id>4</id><desc>Stammtisch der Dauerl\xc3\xa4ufer</desc></list-g></db>"
           "<list-a><user>" +
           longUser +
           "</user><uptime>31557600</uptime><record>63115200</record><os>Linux-2.6.9-dm7025</os>"
           "<des>Schlafzimmer</des><group>2</group></list-a>"
           "<list-a><user>kellerbox</user><uptime>90061</uptime><record>3600000</record><os>Linux</os>"
           "<des>Hobbykeller unten links neben der Treppe</des><group>3</group></list-a>"
           "<list-b><user>" +
           longUser +
           "</user><uptime>31557600</uptime><record>63115200</record><os>Linux-2.6.9-dm7025</os>"
           "<des>Schlafzimmer</des><group>2</group></list-b></uptime>";
}

// What the green and the yellow key ask for after the start-up answer: the
// first group, and the user of the settings file (the list is empty by then).
const char groupTarget[] = "/getXML.php?group=2&limit=10";
std::string userTarget()
{
    return std::string("/getXML.php?user=") + longUser + "&limit=10";
}

// The runs, each once per language: which keys, against which answers.
enum class Scene { ranking, daemonStopped, noListener, noNameService };

// Where a text of the viewer is drawn: the screen of a scene (the nth one
// printed with that label, 0 for the last), the widget class that draws it and
// its place among that class's texts there; and the text in English.
struct Place {
    Scene scene;
    const char *screen;
    int nth;
    const char *source;
    size_t index;
    std::string english;
};

std::string infoBox(const char *daemon)
{
    return std::string("Quintara\n\nDevices: 48213\nUsers: 39120\nGroups: 4\n\nDaemon: ") + daemon +
           "\n\nWWW & SQL: @Kivu\nDaemon & Plugin: @Dornathe";
}

// Every text the viewer draws, translated or not. (The status text "downloading
// successfull..." is replaced by the list's own before anything is drawn; the
// help texts are the host's to show, and this host shows none.)
const std::vector<Place> &everyText()
{
    static const std::vector<Place> places = {
        {Scene::ranking, "start", 0, "eWindow", 0, "Quintara v0.4"},
        {Scene::ranking, "start", 0, "eButton", 0, "change sort"},
        {Scene::ranking, "start", 0, "eButton", 1, "load group list"},
        {Scene::ranking, "start", 0, "eButton", 2, "load user list"},
        {Scene::ranking, "start", 0, "eButton", 3, "Info"},
        {Scene::ranking, "start", 0, "eLabel", 0, "Group:"},
        {Scene::ranking, "start", 0, "eLabel", 1, "User:"},
        {Scene::ranking, "start", 0, "eLabel", 2, "Top:"},
        {Scene::ranking, "start", 0, "eLabel", 3, "Nr."},
        {Scene::ranking, "start", 0, "eLabel", 4, "Uptime"},
        {Scene::ranking, "start", 0, "eLabel", 5, "User"},
        {Scene::ranking, "start", 0, "eLabel", 6, "Description"},
        {Scene::ranking, "start", 0, "eStatusBar", 0, "downloading XML..."},
        {Scene::ranking, "after wait", 1, "eStatusBar", 0, "press ok for details"},
        {Scene::ranking, "after ok", 0, "eMessageBox", 0, "Info"},
        {Scene::ranking, "after ok", 0, "eMessageBox", 1,
         std::string("User:  ") + longUser + "\nGroup:  " + longGroup +
             "\nUptime:  1y 0d 06h 00m\nRecord:  2y 0d 12h 00m\nOS:  Linux-2.6.9-dm7025\nDescription:  Schlafzimmer"},
        {Scene::ranking, "after blue", 0, "eMessageBox", 0, "Info"},
        {Scene::ranking, "after blue", 0, "eMessageBox", 1, infoBox("running")},
        {Scene::ranking, "after red", 0, "eLabel", 4, "Record"},
        {Scene::ranking, "after wait", 2, "eStatusBar", 0, "XML parse error."},
        {Scene::ranking, "after wait", 3, "eStatusBar", 0, "User or Group not found"},
        {Scene::daemonStopped, "after blue", 0, "eMessageBox", 1, infoBox("stopping")},
        {Scene::daemonStopped, "after wait", 2, "eStatusBar", 0, "unknown error -4"},
        {Scene::daemonStopped, "after wait", 3, "eStatusBar", 0, "error: server replied 404 Not Found"},
        {Scene::noListener, "after wait", 0, "eStatusBar", 0, "Can't connect! (check network settings)"},
        {Scene::noNameService, "after wait", 0, "eStatusBar", 0, "Can't resolve hostname!"},
    };
    return places;
}

// Whether every line of the text shows whole at the skin's default font size
// (20 pixels, which every widget of the viewer uses): the runner's pictures
// narrow a line too wide for its area and make it smaller, to 85 % each at
// most, and cut with "…" only what is wider still. A label may fill its area,
// every other text keeps 3 pixels from its sides.
bool showsWhole(const kit::ScreenText &t)
{
    const double room = t.width - (t.source == "eLabel" ? 0 : 2 * 3);
    size_t start = 0;
    for (size_t end; start <= t.text.size(); start = end + 1) {
        end = t.text.find('\n', start);
        if (end == std::string::npos)
            end = t.text.size();
        if (kit::drawnTextWidth(t.text.substr(start, end - start), 20) * 0.85 * 0.85 > room)
            return false;
    }
    return true;
}

// The languages of the build's catalogues, and English ("").
std::vector<std::string> languages()
{
    std::vector<std::string> found = {""};
    for (const auto &entry : std::filesystem::directory_iterator(CATALOGUE_DIR))
        if (std::filesystem::exists(entry.path() / "LC_MESSAGES" / "veltari.mo"))
            found.push_back(entry.path().filename().string());
    return found;
}

class TextsFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why = ViewerRunner::problem();
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    void TearDown() override { kit::releaseTextFonts(); }

    // The screens of one scene in one language; every run ends cleanly.
    std::vector<kit::Screen> play(Scene scene, const std::string &language)
    {
        // Each run starts from an empty store: nothing remembered from the last.
        std::filesystem::remove(viewer.configPath());
        kit::LoopbackHttpServer server(kit::xmlHttpResponse(ok, startUpDocument()));
        ViewerRun request;
        request.language = language;
        request.print = "--print-all";
        std::string serverUrl = server.url();
        if (scene == Scene::ranking) {
            request.daemonRunning = true;
            server.route(groupTarget, kit::xmlHttpResponse(ok, "<uptime><list-a><user>"));
            server.route(userTarget(), kit::xmlHttpResponse(ok, "<uptime><db><users>1</users></db></uptime>"));
            request.keys = "wait ok cancel blue cancel red green wait yellow wait cancel";
        } else if (scene == Scene::daemonStopped) {
            // The group's answer comes at twice the least rate, for longer
            // than a transfer may take.
            eConfig(viewer.configPath()).setKey("/host/http/max_transfer_seconds", 1);
            kit::HttpReply dripping = kit::xmlHttpResponse(ok, startUpDocument());
            dripping.pieceSize = 20;
            dripping.pieceGapMs = 100;
            server.route(groupTarget, dripping);
            server.route(userTarget(), kit::xmlHttpResponse("HTTP/1.1 404 Not Found"));
            request.keys = "wait blue cancel green wait yellow wait cancel";
        } else {
            serverUrl = scene == Scene::noListener ? "http://127.0.0.1:" + std::to_string(kit::unusedLoopbackPort())
                                                   : "http://statistics.quintara.invalid";
            request.privateNetwork = scene == Scene::noNameService;
            request.keys = "wait cancel";
        }
        request.etcSettings = std::string("USERNAME=") + longUser + "\nSERVERNAME=" + serverUrl + "\n";
        kit::ViewerOutput output = viewer.run(request);
        EXPECT_EQ(output.exitStatus, 0) << output.err;
        return output.screens.all();
    }

    ViewerRunner viewer;
};

// The screen printed with this label, the nth time (0: the last time); null if none.
const kit::Screen *findScreen(const std::vector<kit::Screen> &screens, const std::string &label, int nth)
{
    const kit::Screen *found = nullptr;
    int seen = 0;
    for (const kit::Screen &s : screens)
        if (s.label == label && (++seen == nth || nth == 0))
            found = &s;
    return found;
}

// The index-th text that source drew on the screen; null if there is none.
const kit::ScreenText *findText(const kit::Screen &screen, const std::string &source, size_t index)
{
    for (const kit::ScreenText &t : screen.texts)
        if (t.source == source && index-- == 0)
            return &t;
    return nullptr;
}

}  // namespace

TEST_F(TextsFit, EveryTextTheViewerDrawsShowsWholeInEveryLanguage)
{
    std::vector<std::string> all = languages();
    ASSERT_GT(all.size(), 1u) << "no catalogue under " << CATALOGUE_DIR;
    for (const std::string &language : all) {
        std::map<Scene, std::vector<kit::Screen>> played;
        for (const Place &place : everyText()) {
            if (!played.count(place.scene))
                played[place.scene] = play(place.scene, language);
            SCOPED_TRACE("language \"" + language + "\", " + place.english);
            const kit::Screen *screen = findScreen(played[place.scene], place.screen, place.nth);
            ASSERT_NE(screen, nullptr) << place.screen;
            const kit::ScreenText *text = findText(*screen, place.source, place.index);
            ASSERT_NE(text, nullptr) << place.source << " " << place.index;
            if (language.empty()) {
                EXPECT_EQ(text->text, place.english);
            }
            EXPECT_TRUE(showsWhole(*text)) << "\"" << text->text << "\" in " << text->width << " pixels";
        }
    }
}

TEST_F(TextsFit, TheRankingsColumnsEndWithTheListAndShowTheirTextsLikeEveryOther)
{
    for (const std::string &language : languages()) {
        SCOPED_TRACE("language \"" + language + "\"");
        std::vector<kit::Screen> screens = play(Scene::ranking, language);
        const kit::Screen *ranking = findScreen(screens, "after wait", 1);
        ASSERT_NE(ranking, nullptr);
        const kit::ScreenShape *list = nullptr;
        for (const kit::ScreenShape &s : ranking->shapes)
            if (s.source == "eListBox" && !list)
                list = &s;
        ASSERT_NE(list, nullptr);
        std::vector<std::string> rowOne;
        for (const kit::ScreenText &t : ranking->texts) {
            if (t.source != "eListBox")
                continue;
            EXPECT_GE(t.x, list->x) << t.text;
            EXPECT_LE(t.x + t.width, list->x + list->width) << t.text;
            if (t.y == list->y)
                rowOne.push_back(t.text);
        }
        ASSERT_EQ(rowOne.size(), 4u);
        // Inside what shows of it, the description is narrowed a little and
        // shows whole; the user name is too long for its column and is cut.
        const kit::ScreenText *description = findText(*ranking, "eListBox", 3);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->text, "Schlafzimmer");
        EXPECT_TRUE(showsWhole(*description)) << description->width << " pixels";
        const kit::ScreenText *user = findText(*ranking, "eListBox", 2);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->text, longUser);
        EXPECT_FALSE(showsWhole(*user));
    }
}
