// The viewer from end to end: the runner loads veltari.so.0 and plays the keys a
// person would press, while a scripted HTTP server on loopback answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/econfig.h"
#include "support/http_response.h"
#include "support/loopback_http_server.h"
#include "support/loopback_ports.h"
#include "support/sanitizer_report.h"
#include "viewer_run.h"

namespace {

using Texts = std::vector<std::string>;
using kit::ScreenTexts;

const char ok[] = "HTTP/1.1 200 OK";  // the status line of the documents served here

// Three groups in the order Sat (3), All (0), Cable (7); two uptime entries, ann with 90061
// seconds and "a&b c" with 60, whose "&amp;" must arrive decoded; one record entry, rex with
// 63115200 seconds. Entry "a&b c" is in group 9, which no group matches, so its details box has no
// Group line.
const char startUpDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><statistics>"
    "<db><devices>1234</devices><users>567</users><groups>3</groups>"
    "<list-g><id>3</id><desc>Sat</desc></list-g><list-g><id>0</id><desc>All</desc></list-g>"
    "<list-g><id>7</id><desc>Cable</desc></list-g></db>"
    "<list-a><user>ann</user><uptime>90061</uptime><record>31557600</record><os>Linux-2.6</os>"
    "<des>living room</des><group>3</group></list-a>"
    "<list-a><user>a&amp;b c</user><uptime>60</uptime><record>120</record><os>Linux</os>"
    "<des>kitchen</des><group>9</group></list-a>"
    "<list-b><user>rex</user><uptime>100</uptime><record>63115200</record><os>Linux-3</os>"
    "<des>attic</des><group>7</group></list-b></statistics>";

// A later answer: its groups must not reach the group selector.
const char groupDocument[] =
    "<statistics><db><users>568</users><list-g><id>99</id><desc>Late</desc></list-g></db>"
    "<list-a><user>cid</user><uptime>7200</uptime><record>7200</record><os>L</os><des>den</des><group>7</group>"
    "</list-a><list-b><user>dot</user><uptime>1</uptime><record>86400</record><os>L</os><des>hall</des>"
    "<group>7</group></list-b></statistics>";

// The ranking list's rows as "nr|duration|user|description".
Texts rows(const ScreenTexts &screen)
{
    // Each row becomes one string through row.text(), so one comparison checks order, rank,
    // duration, user and description together.
    Texts joined;
    for (const kit::RankingRow &row : kit::rankingRows(screen))
        joined.push_back(row.text());
    return joined;
}

std::string status(const ScreenTexts &screen)
{
    return textOf(screen, "eStatusBar");
}

// The selectors and the user input, as shown: group, user, top.
Texts fields(const ScreenTexts &screen)
{
    Texts shown = textsOf(screen, "eComboBox");
    // The user field sits between the two selectors on screen, so it is put after the first one;
    // the min keeps the insert position valid when no selector text is shown.
    shown.insert(shown.begin() + std::min<size_t>(1, shown.size()), textOf(screen, "eNumber"));
    return shown;
}

class EndToEnd : public ::testing::Test {
protected:
    // Each test gets its own loopback server and runner; when the runner reports a problem the
    // test is skipped and does not fail.
    void SetUp() override
    {
        std::string why = ViewerRunner::problem();
        if (!why.empty())
            GTEST_SKIP() << why;
    }

    std::string settings(const std::string &extra = "") const
    {
        // extra is appended after the two lines, so a test can add further settings keys.
        return "USERNAME=alice\nSERVERNAME=" + server.url() + "\n" + extra;
    }

    // Runs the viewer with the settings file at /etc/morvo.conf; every run must
    // end cleanly, also under the sanitizers.
    kit::ViewerOutput run(const std::string &keys, const std::string &language = "", bool daemon = false)
    {
        ViewerRun request;
        request.etcSettings = settings();
        request.keys = keys;
        request.language = language;
        request.daemonRunning = daemon;
        // The result goes through check(), so no run of the viewer can end badly or with a
        // sanitizer report without failing the test.
        return check(viewer.run(request));
    }
    kit::ViewerOutput check(kit::ViewerOutput output)
    {
        EXPECT_EQ(output.exitStatus, 0) << output.err;
        EXPECT_EQ(kit::sanitizerReport(output.err), "") << output.err;
        return output;
    }

    int stored(const char *key)
    {
        eConfig store(viewer.configPath());
        // The tests expect -99 back for a key that was never written, which tells "not stored"
        // apart from any real top or group id.
        int value = -99;
        store.getKey(key, value);
        return value;
    }

    kit::LoopbackHttpServer server;
    ViewerRunner viewer;
};

}  // namespace

TEST_F(EndToEnd, StartUpWithoutSettingsFileOrStoredValuesAsksTheBuiltInServer)
{
    // Without either settings file the viewer logs the open error and falls back to its built-in
    // server with group 0 and top 10. That name does not resolve in the private network, so the
    // status shows the resolve error, both selectors and the user field stay empty, top 10 is
    // still stored at close, and no group id is stored because no groups were ever loaded.
    ViewerRun request;              // no settings file at either place
    request.privateNetwork = true;  // the built-in server's name resolves nowhere there
    request.keys = "wait cancel";
    kit::ViewerOutput output = check(viewer.run(request));
    EXPECT_NE(output.err.find("ERROR Could not open configuration file\n"), std::string::npos);
    EXPECT_NE(output.err.find("Download URL=http://uptime.quintara.example/getXML.php?group=0&limit=10\n"),
              std::string::npos)
        << output.err;
    EXPECT_EQ(status(output.screens.last()), "Can't resolve hostname!");
    EXPECT_EQ(fields(output.screens.last()), (Texts{"", "", "10"}));
    EXPECT_EQ(stored("/extras/uptime/last_top"), 10);
    EXPECT_EQ(stored("/extras/uptime/last_group_id"), -99);
}

TEST_F(EndToEnd, StartUpWithStoredValuesAndTheSecondSettingsPlace)
{
    // The stored top 50 and group 7 decide the first request, and the settings from the second
    // place supply the user bob.
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    {
        eConfig store(viewer.configPath());
        store.setKey("/extras/uptime/last_top", 50);
        store.setKey("/extras/uptime/last_group_id", 7);
    }
    ViewerRun request;
    request.varSettings = "USERNAME=bob\nSERVERNAME=" + server.url() + "\n";
    request.keys = "wait cancel";
    kit::ViewerOutput output = check(viewer.run(request));
    EXPECT_EQ(server.targets(), (Texts{"/getXML.php?group=7&limit=50"}));
    EXPECT_EQ(fields(output.screens.last()), (Texts{"(7) Cable", "bob", "50"}));
}

TEST_F(EndToEnd, GroupsAndRankingAreShown)
{
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    // After wait the list has the focus; three ups reach the group selector, ok opens its list and
    // the two cancels close the list and then the viewer.
    kit::ViewerOutput output = run("wait up up up ok cancel cancel");
    EXPECT_EQ(status(output.screens.screen("start")), "downloading XML...");
    const auto &loaded = output.screens.screen("after wait");
    // 90061 seconds is 1d 01h 01m and 60 seconds is 0d 00h 01m; the longer uptime ranks first.
    EXPECT_EQ(rows(loaded), (Texts{"1|1d 01h 01m|ann|living room", "2|0d 00h 01m|a&b c|kitchen"}));
    EXPECT_EQ(status(loaded), "press ok for details");
    EXPECT_EQ(fields(loaded), (Texts{"(id) All", "alice", "10"}));
    // The four columns lie under their headers; the last ends with the list.
    Texts cells;
    for (const kit::ScreenText &t : loaded)
        if (t.source == "eListBox" && t.y == 220)
            cells.push_back(std::to_string(t.x) + "+" + std::to_string(t.width));
    // Each column starts where the one before ends: 75+60 is 135, 135+150 is 285, 285+220 is 505,
    // and the last column ends at 645.
    EXPECT_EQ(cells, (Texts{"75+60", "135+150", "285+220", "505+140"}));
    // The opened group selector offers every group of the document, in a list that
    // lies over the other widgets: drawn after them all.
    EXPECT_EQ(textsOf(output.screens.screen("after ok"), "eComboBox"),
              (Texts{"(id) All", "10", "(3) Sat", "(id) All", "(7) Cable"}));
}

TEST_F(EndToEnd, TextsTranslatedOrAsWritten)
{
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    // Only some texts are translated: the title and "change sort" stay as written, and after red
    // the fifth label becomes Rekord.
    kit::ViewerOutput output = run("wait red cancel", "de");
    const auto &loaded = output.screens.screen("after wait");
    EXPECT_EQ(textOf(loaded, "eWindow"), "Quintara v0.4");
    EXPECT_EQ(textsOf(loaded, "eButton"), (Texts{"change sort", "Gruppenliste", "Benutzerliste", "Information"}));
    EXPECT_EQ(textsOf(loaded, "eLabel"),
              (Texts{"Gruppe:", "Login:", "Top:", "Platz", "Laufzeit", "Benutzer", "Beschreibung"}));
    EXPECT_EQ(status(output.screens.screen("start")), "XML wird geladen...");
    EXPECT_EQ(status(loaded), "OK drücken für Einzelheiten");
    EXPECT_EQ(textsOf(output.screens.screen("after red"), "eLabel")[4], "Rekord");
}

TEST_F(EndToEnd, GreenAsksForTheChosenGroupAndKeepsTheGroups)
{
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    // Only the request for group 7 with top 20 gets the second document; any other target would
    // get the start-up document again.
    server.route("/getXML.php?group=7&limit=20", kit::xmlHttpResponse(ok, groupDocument));
    // From the list up to the Top selector: 20; up twice more to the groups: Cable.
    kit::ViewerOutput output = run("wait up ok down ok up up ok down down ok green wait up up up ok cancel cancel");
    // Green asks for the group and top chosen on screen, not for the stored ones.
    EXPECT_EQ(server.targets(), (Texts{"/getXML.php?group=0&limit=10", "/getXML.php?group=7&limit=20"}));
    EXPECT_EQ(rows(output.screens.screen("after wait")), (Texts{"1|0d 02h 00m|cid|den"}));
    // The opened group list still offers the three groups of the start-up document; group 99 from
    // the later answer never reaches it.
    EXPECT_EQ(textsOf(output.screens.screen("after ok"), "eComboBox"),
              (Texts{"(7) Cable", "20", "(3) Sat", "(id) All", "(7) Cable"}));
}

TEST_F(EndToEnd, YellowAsksForTheEntrysUserEncoded)
{
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    // The route is the encoded target, so it only matches if the request encodes "&" as %26 and
    // the blank as %20.
    server.route("/getXML.php?user=a%26b%20c&limit=10",
                 kit::xmlHttpResponse(ok, "<statistics><db><users>1</users></db></statistics>"));
    // down selects the second entry, whose user yellow puts into the user field and asks for; the
    // answer has totals but no ranking, hence the not-found status and no rows.
    kit::ViewerOutput output = run("wait down yellow wait cancel");
    EXPECT_EQ(server.targets(), (Texts{"/getXML.php?group=0&limit=10", "/getXML.php?user=a%26b%20c&limit=10"}));
    EXPECT_EQ(textOf(output.screens.screen("after yellow"), "eNumber"), "a&b c");
    EXPECT_EQ(rows(output.screens.screen("after wait")), Texts{});
    EXPECT_EQ(status(output.screens.screen("after wait")), "User or Group not found");
}

TEST_F(EndToEnd, YellowAsksForTheTypedUserWhenTheFieldHasTheFocus)
{
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    // Two ups put the focus on the user field, five backspaces delete the five letters of alice,
    // and the typed "Zed+1" must be sent with "+" encoded as %2B.
    kit::ViewerOutput output =
        run("wait up up backspace backspace backspace backspace backspace text:Zed+1 yellow wait "
            "cancel");
    EXPECT_EQ(server.targets(), (Texts{"/getXML.php?group=0&limit=10", "/getXML.php?user=Zed%2B1&limit=10"}));
    EXPECT_EQ(textOf(output.screens.screen("after wait"), "eNumber"), "Zed+1");
}

TEST_F(EndToEnd, RedSwitchesBetweenTheRankings)
{
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    // The first red switches to the record ranking, where rex's 63115200 seconds show as 730d 12h
    // 00m; the second red switches back to uptime.
    kit::ViewerOutput output = run("wait red print red cancel");
    EXPECT_EQ(textsOf(output.screens.screen("after print"), "eLabel")[4], "Record");
    EXPECT_EQ(rows(output.screens.screen("after print")), (Texts{"1|730d 12h 00m|rex|attic"}));
    EXPECT_EQ(textsOf(output.screens.screen("after red"), "eLabel")[4], "Uptime");
    EXPECT_EQ(rows(output.screens.screen("after red")),
              (Texts{"1|1d 01h 01m|ann|living room", "2|0d 00h 01m|a&b c|kitchen"}));
}

TEST_F(EndToEnd, InformationBoxWithAndWithoutTheDaemon)
{
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    const std::string credits = "\n\nWWW & SQL: @Kivu\nDaemon & Plugin: @Dornathe";
    const std::string totals = "Quintara\n\nDevices: 1234\nUsers: 567\nGroups: 3\n\nDaemon: ";
    // The daemon flag and the language give four boxes: only the title and the word for the
    // daemon's state change, while totals and credits stay as written.
    kit::ViewerOutput stopped = run("wait blue ok cancel");
    EXPECT_EQ(stopped.screens.boxes(), (Texts{"Info", totals + "stopping" + credits}));
    kit::ViewerOutput running = run("wait blue ok cancel", "", true);
    EXPECT_EQ(running.screens.boxes(), (Texts{"Info", totals + "running" + credits}));
    kit::ViewerOutput german = run("wait blue ok cancel", "de", true);
    EXPECT_EQ(german.screens.boxes(), (Texts{"Information", totals + "läuft" + credits}));
    kit::ViewerOutput germanStopped = run("wait blue ok cancel", "de");
    EXPECT_EQ(germanStopped.screens.boxes(), (Texts{"Information", totals + "gestoppt" + credits}));
}

TEST_F(EndToEnd, DetailsBoxOfTheSelectedEntry)
{
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    // ok ok opens and closes the details of ann, down ok ok those of "a&b c", and after red ok ok
    // those of rex. Years count 365 days: 63115200 seconds is 2 times 31536000 plus 43200, so 2y
    // 0d 12h 00m. The detail texts stay English under German; only the box title is translated.
    kit::ViewerOutput output = run("wait ok ok down ok ok red ok ok cancel", "de");
    EXPECT_EQ(output.screens.boxes(),
              (Texts{"Information",
                     "User:  ann\nGroup:  Sat\nUptime:  0y 1d 01h 01m\nRecord:  1y 0d 06h 00m\nOS:  Linux-2.6\n"
                     "Description:  living room",
                     "Information",
                     "User:  a&b c\nUptime:  0y 0d 00h 01m\nRecord:  0y 0d 00h 02m\nOS:  Linux\nDescription:  kitchen",
                     "Information",
                     "User:  rex\nGroup:  Cable\nUptime:  0y 0d 00h 01m\nRecord:  2y 0d 12h 00m\nOS:  Linux-3\n"
                     "Description:  attic"}));
}

TEST_F(EndToEnd, EveryStatusTextOfACompletion)
{
    kit::HttpReply notFound = kit::xmlHttpResponse("HTTP/1.1 404 Nicht da", startUpDocument);  // the body is not read
    kit::HttpReply failing = kit::xmlHttpResponse("HTTP/1.1 503 Service Unavailable Today", "");
    kit::HttpReply hangUp;  // no bytes: closed without an answer
    // A loopback port with nothing listening, so the connection is refused rather than left
    // unanswered.
    const std::string noListener = "http://127.0.0.1:" + std::to_string(kit::unusedLoopbackPort());
    const struct {
        const char *name;
        std::string server;  // SERVERNAME
        kit::HttpReply reply;
        const char *status;
        size_t rows;
    } cases[] = {
        {"a good document", server.url(), kit::xmlHttpResponse(ok, startUpDocument), "OK drücken für Einzelheiten", 2},
        {"a document without rankings", server.url(), kit::xmlHttpResponse(ok, "<x><db><devices>1</devices></db></x>"),
         "Benutzer oder Gruppe nicht gefunden", 0},
        {"status 404", server.url(), notFound, "error: server replied 404 Nicht da", 0},
        {"status 503", server.url(), failing, "error: server replied 503 Service Unavailable Today", 0},
        {"a body that is not XML", server.url(), kit::xmlHttpResponse(ok, "<html><body>busy</html>"),
         "XML parse error.", 0},
        {"a body cut short", server.url(), kit::xmlHttpResponse(ok, "<statistics><list-a><user>ann"),
         "XML parse error.", 0},
        {"closed without answer", server.url(), hangUp, "unbekannter Fehler -5", 0},
        {"no listener", noListener, kit::xmlHttpResponse(ok, ""), "Keine Verbindung! (Netzwerkeinstellungen prüfen)",
         0},
        {"not an http URL", "ftp://127.0.0.1", kit::xmlHttpResponse(ok, ""), "unbekannter Fehler -1", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same server answers every case with that case's reply; only the no-listener and ftp
        // cases point SERVERNAME elsewhere.
        server.setDefault(c.reply);
        ViewerRun request;
        request.etcSettings = "SERVERNAME=" + c.server + "\n";
        request.keys = "wait cancel";
        request.language = "de";
        kit::ViewerOutput output = check(viewer.run(request));
        // Codes the viewer has no text for are shown as the unknown-error text with the number
        // unchanged.
        EXPECT_EQ(status(output.screens.screen("after wait")), c.status);
        EXPECT_EQ(rows(output.screens.screen("after wait")).size(), c.rows);
    }
}

TEST_F(EndToEnd, KeysDoNothingBeforeGroupsAreLoaded)
{
    // The start-up answer fails, so no groups are ever loaded.
    server.setDefault(kit::xmlHttpResponse("HTTP/1.1 500 Internal Server Error", ""));
    kit::ViewerOutput output = run("wait green yellow red blue ok wait cancel");
    // With no groups loaded, the colour keys and ok start no request and open no box, and no group
    // id is stored at close; top 10 is still stored.
    EXPECT_EQ(server.targets(), (Texts{"/getXML.php?group=0&limit=10"}));
    EXPECT_EQ(output.screens.boxes(), Texts{});
    EXPECT_EQ(status(output.screens.screen("after ok")), "error: server replied 500 Internal Server Error");
    EXPECT_EQ(stored("/extras/uptime/last_top"), 10);
    EXPECT_EQ(stored("/extras/uptime/last_group_id"), -99);
}

TEST_F(EndToEnd, KeysPressedDuringASlowStartUpAnswer)
{
    // The reply comes after 1500 ms, so every key before wait arrives while the start-up request
    // runs.
    server.setDefault(kit::HttpReply(kit::xmlHttpResponse(ok, startUpDocument), 1500));
    kit::ViewerOutput output = run("green yellow red blue print wait cancel");
    // None of those keys started a second request or opened a box, and when the answer came both
    // rows were shown.
    EXPECT_EQ(status(output.screens.screen("after print")), "downloading XML...");
    EXPECT_EQ(server.targets(), (Texts{"/getXML.php?group=0&limit=10"}));
    EXPECT_EQ(output.screens.boxes(), Texts{});
    EXPECT_EQ(rows(output.screens.screen("after wait")).size(), 2u);
}

TEST_F(EndToEnd, ASecondRequestWhileOneRunsIsTurnedAway)
{
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    server.route("/getXML.php?group=0&limit=10", kit::xmlHttpResponse(ok, startUpDocument));
    server.route("/getXML.php?group=3&limit=10", kit::HttpReply(kit::xmlHttpResponse(ok, groupDocument), 1500));
    // Choose the group Sat, then green and, while its answer is slow, yellow and red.
    kit::ViewerOutput output = run("wait up up up ok up ok green yellow red print wait wait cancel");
    // Yellow did not start a request of its own, so only the two group requests reached the
    // server.
    EXPECT_EQ(server.targets(), (Texts{"/getXML.php?group=0&limit=10", "/getXML.php?group=3&limit=10"}));
    // While it runs the list keeps the entries it showed; red finds the rankings emptied.
    const auto &running = output.screens.screen("after print");
    EXPECT_EQ(status(running), "downloading XML...");
    EXPECT_EQ(rows(running), (Texts{"1|1d 01h 01m|ann|living room", "2|0d 00h 01m|a&b c|kitchen"}));
    EXPECT_EQ(textsOf(running, "eLabel")[4], "Uptime");
    EXPECT_EQ(rows(output.screens.last()), (Texts{"1|0d 02h 00m|cid|den"}));
    // When the answer comes the ranking is replaced by cid's 7200 seconds, 0d 02h 00m, and the
    // group selector still shows Sat without group 99 from that answer.
    EXPECT_EQ(textsOf(output.screens.last(), "eComboBox"), (Texts{"(3) Sat", "10"}));  // no late group
}

TEST_F(EndToEnd, LengthAndGroupStoredAtCloseAndUsedByTheNextStart)
{
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    // up ok down down ok goes from top 10 two steps down the list to 30, then up up ok up ok moves
    // to the group selector and chooses Sat; both are stored at close.
    run("wait up ok down down ok up up ok up ok cancel");
    EXPECT_EQ(stored("/extras/uptime/last_top"), 30);
    EXPECT_EQ(stored("/extras/uptime/last_group_id"), 3);

    // The next start reads the stored values back, so its first request and its selectors show
    // group 3 and top 30.
    kit::ViewerOutput next = run("wait cancel");
    EXPECT_EQ(server.targets().back(), "/getXML.php?group=3&limit=30");
    EXPECT_EQ(fields(next.screens.last()), (Texts{"(3) Sat", "alice", "30"}));
}

TEST_F(EndToEnd, ClosingDuringATransfer)
{
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    server.route("/getXML.php?group=0&limit=10", kit::xmlHttpResponse(ok, startUpDocument));
    server.route("/getXML.php?group=3&limit=10", kit::HttpReply(kit::xmlHttpResponse(ok, groupDocument), 3000));
    auto began = std::chrono::steady_clock::now();
    // Green asks for group 3, whose answer takes 3000 ms, and cancel comes while it is still on
    // its way.
    kit::ViewerOutput output = run("wait up up up ok up ok green print cancel");
    EXPECT_EQ(status(output.screens.screen("after print")), "downloading XML...");
    EXPECT_EQ(server.targets().back(), "/getXML.php?group=3&limit=10");
    // The run must end in under 2500 ms, before the 3000 ms answer, so closing does not wait for
    // the transfer.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(2500));
    EXPECT_EQ(output.screens.all().back().label, "plug-in returned 0");
    // The group chosen for the unfinished request is stored anyway.
    EXPECT_EQ(stored("/extras/uptime/last_group_id"), 3);

    // And while the start-up answer is still on its way.
    server.route("/getXML.php?group=0&limit=10", kit::HttpReply(kit::xmlHttpResponse(ok, startUpDocument), 3000));
    // Closed before any key; top 10 is stored at close even though no answer had arrived yet.
    kit::ViewerOutput early = run("cancel");
    EXPECT_EQ(status(early.screens.screen("start")), "downloading XML...");
    EXPECT_EQ(stored("/extras/uptime/last_top"), 10);
}

TEST_F(EndToEnd, WhileARequestRunsTheListKeepsItsEntriesAndTheirDetails)
{
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    server.route("/getXML.php?user=ann&limit=10", kit::HttpReply(kit::xmlHttpResponse(ok, groupDocument), 1500));
    // Yellow on the first entry asks for ann with a 1500 ms delay; red and ok ok come while that
    // request runs.
    kit::ViewerOutput output = run("wait yellow red ok ok wait cancel");
    EXPECT_EQ(server.targets(), (Texts{"/getXML.php?group=0&limit=10", "/getXML.php?user=ann&limit=10"}));
    const auto &afterRed = output.screens.screen("after red");
    EXPECT_EQ(status(afterRed), "downloading XML...");
    EXPECT_EQ(textsOf(afterRed, "eLabel")[4], "Uptime");
    // During the request, red leaves the heading at Uptime, the list keeps its two rows, and ok
    // opens the details of the entry it shows.
    EXPECT_EQ(rows(afterRed), (Texts{"1|1d 01h 01m|ann|living room", "2|0d 00h 01m|a&b c|kitchen"}));
    EXPECT_EQ(output.screens.boxes(), (Texts{"Info",
                                             "User:  ann\nGroup:  Sat\nUptime:  0y 1d 01h 01m\nRecord:  1y 0d 06h 00m\n"
                                             "OS:  Linux-2.6\nDescription:  living room"}));
    // Once the answer arrives, cid's entry replaces them.
    EXPECT_EQ(rows(output.screens.screen("after wait")), (Texts{"1|0d 02h 00m|cid|den"}));
}

TEST_F(EndToEnd, WhatTheHostCutsShortShowsAsAStatusText)
{
    {
        // The braces end the store's life before the viewer runs, so the limits set here are in
        // the file the viewer reads. Bodies over 2000 bytes, transfers slower than 100 bytes a
        // second for 1 second, transfers over 2 seconds and trees over 40 elements are cut short.
        eConfig store(viewer.configPath());
        store.setKey("/host/http/max_body_bytes", 2000);
        store.setKey("/host/http/low_speed_bytes_per_second", 100);
        store.setKey("/host/http/low_speed_seconds", 1);
        store.setKey("/host/http/max_transfer_seconds", 2);
        store.setKey("/host/xml/max_elements", 40);
    }
    std::string padded = startUpDocument;
    // The padding goes in before the closing tag, so the document stays well-formed and only its
    // size, over 2000 bytes, breaks the limit.
    padded.insert(padded.rfind("</statistics>"), "<pad>" + std::string(2000, 'p') + "</pad>");
    kit::HttpReply endless = kit::endlessHttpReply(ok, "<statistics>", "<list-a><user>again</user></list-a>");
    kit::HttpReply dripping = kit::xmlHttpResponse(ok, startUpDocument);
    // 2 bytes every 250 ms is 8 bytes a second, far below the 100 the speed limit asks for.
    dripping.pieceSize = 2;
    dripping.pieceGapMs = 250;
    // 200 bytes a second, twice the rate limit: the answer would take over 5
    // seconds, more than the 2 a transfer may take.
    std::string longer = startUpDocument;
    longer.insert(longer.rfind("</statistics>"), "<pad>" + std::string(600, 'p') + "</pad>");
    kit::HttpReply steady = kit::xmlHttpResponse(ok, longer);
    steady.pieceSize = 20;
    steady.pieceGapMs = 100;
    std::string manyEntries = "<statistics>";
    // Each entry has five elements, so eight give 40, and the root makes 41, one more than the 40
    // allowed.
    for (int i = 0; i < 8; ++i)
        manyEntries += "<list-a><user>u</user><uptime>1</uptime><record>2</record><os>o</os></list-a>";
    manyEntries += "</statistics>";
    const struct {
        const char *name;
        kit::HttpReply reply;
        const char *status;
    } cases[] = {
        {"a document within the limits", kit::xmlHttpResponse(ok, startUpDocument), "press ok for details"},
        {"a body over the limit", kit::xmlHttpResponse(ok, padded), "unknown error -5"},
        {"a body without end", endless, "unknown error -5"},
        {"a server that drips", dripping, "unknown error -4"},
        {"a server that drips just fast enough, for longer than a transfer may take", steady, "unknown error -4"},
        {"more elements than the tree takes", kit::xmlHttpResponse(ok, manyEntries), "XML parse error."},
        {"a reason phrase with control characters", kit::xmlHttpResponse("HTTP/1.1 404 Not\x1b[2J\tHere\a", ""),
         "error: server replied 404 Not [2J Here "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.setDefault(c.reply);
        auto began = std::chrono::steady_clock::now();
        kit::ViewerOutput output = run("wait cancel");
        EXPECT_EQ(status(output.screens.screen("after wait")), c.status);
        // Every case must end well within 10 seconds, so no limit lets the viewer hang on a slow
        // or endless answer.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    }
}

TEST_F(EndToEnd, AColourKeyUnderAnOpenListStartsNothing)
{
    server.setDefault(kit::xmlHttpResponse(ok, startUpDocument));
    // Up to the Top selector and open its list; the colour keys and OK's
    // neighbours go to the list, then cancel closes it. Then 20 is chosen and
    // green, with the list closed again, asks for it.
    kit::ViewerOutput output = run("wait up ok red green yellow blue help print cancel ok down ok green wait cancel");
    const auto &open = output.screens.screen("after print");
    // Twelve selector texts: the two shown selectors and the ten lengths of the open list.
    EXPECT_EQ(textsOf(open, "eComboBox").size(), 12u) << "the list of ten lengths is still open";
    EXPECT_EQ(status(open), "press ok for details");
    EXPECT_EQ(textsOf(open, "eLabel")[4], "Uptime") << "red switched the ranking";
    EXPECT_EQ(output.screens.boxes(), Texts{}) << "blue opened the information box";
    // Only the start-up request and the one for top 20 reached the server, so no colour key
    // pressed while the list was open started a request.
    EXPECT_EQ(server.targets(), (Texts{"/getXML.php?group=0&limit=10", "/getXML.php?group=0&limit=20"}));
    EXPECT_EQ(textsOf(output.screens.screen("after wait"), "eComboBox"), (Texts{"(id) All", "20"}));
}
