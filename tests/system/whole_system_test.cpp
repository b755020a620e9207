// The whole system from end to end: a simulated fleet and the real report daemon
// report to the real statistics server, and the real plug-in, run by the runner
// on the same box as the daemon, shows what the server made of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fleet/fleet.h"
#include "support/net_namespace.h"
#include "support/sanitizer_report.h"
#include "support/system_identity.h"
#include "system_scene.h"

namespace {

using Texts = std::vector<std::string>;
using Row = kit::RankingRow;

#define SCENE_MAC "00:1a:2b:3c:4d:5e"
#define SCENE_MAC_LINE "[morvo] MAC=001A2B3C4D5E by Interface=eth0\n"

const char groups[] = "1 Satellite\n2 Cable\n";
const char credits[] = "\n\nWWW & SQL: @Kivu\nDaemon & Plugin: @Dornathe";

// A duration as the ranking list shows it, or with years as the details box does.
std::string shown(long seconds, bool years = false)
{
    char text[64];
    const long year = 365L * 86400;
    if (years)
        std::snprintf(text, sizeof text, "%ldy %ldd %02ldh %02ldm", seconds / year, seconds % year / 86400,
                      seconds % 86400 / 3600, seconds % 3600 / 60);
    else
        std::snprintf(text, sizeof text, "%ldd %02ldh %02ldm", seconds / 86400, seconds % 86400 / 3600,
                      seconds % 3600 / 60);
    return text;
}

long secondsOf(const std::string &duration)
{
    long days = 0, hours = 0, minutes = 0;
    std::sscanf(duration.c_str(), "%ldd %ldh %ldm", &days, &hours, &minutes);
    return (days * 24 + hours) * 3600 + minutes * 60;
}

// What quintara-fleet with these options reports in its one round.
std::vector<quintara::SimulatedBox> fleetOf(int boxes, int groupCount)
{
    quintara::FleetOptions options;
    options.boxes = boxes;
    options.groups = groupCount;
    return quintara::make_fleet(options);
}

// The group's uptime ranking of those boxes, as "duration|user|description".
Texts fleetRanking(const std::vector<quintara::SimulatedBox> &fleet, int group)
{
    std::vector<std::pair<long, std::string>> ranked;
    for (const quintara::SimulatedBox &box : fleet) {
        quintara::BoxReport report = quintara::fleet_report(box, 0, 1);
        if (report.group == group)
            ranked.push_back({static_cast<long>(report.uptime),
                              shown(report.uptime) + "|" + report.user + "|" + report.description});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    Texts texts;
    for (const auto &entry : ranked)
        texts.push_back(entry.second);
    return texts;
}

// Ranks count from 1 and durations never grow down the list.
void expectRankOrder(const std::vector<Row> &ranking)
{
    for (size_t i = 0; i < ranking.size(); ++i) {
        EXPECT_EQ(ranking[i].rank, std::to_string(i + 1));
        if (i > 0) {
            EXPECT_GE(secondsOf(ranking[i - 1].duration), secondsOf(ranking[i].duration)) << i;
        }
    }
}

std::string settings(const std::string &user, const std::string &password, int group, const std::string &server,
                     const std::string &description)
{
    return "USERNAME=" + user + "\nPASSNAME=" + password + "\nGROUPID=" + std::to_string(group) +
           "\nSERVERNAME=" + server + "\nDESCRIPTION=" + description + "\n";
}

class WholeSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why = kit::enterPrivateNetwork(SCENE_MAC, "10.77.0.1/24");
        if (why.empty())
            why = SystemScene::boxProblem();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(scene.startServer(groups, serverOptions())) << scene.serverErrors();
    }

    // The server's options besides those the fleet needs.
    virtual std::vector<std::string> serverOptions() const { return {}; }

    void runFleet(int boxes, int groupCount)
    {
        std::string out, err;
        ASSERT_EQ(
            scene.runFleet({"-b", std::to_string(boxes), "-g", std::to_string(groupCount), "-u", "2"}, &out, &err), 0)
            << out << err;
    }

    // The daemon with these settings, and beside it the viewer, which last
    // showed storedGroup.
    void startBox(const std::string &settings, int storedGroup)
    {
        ASSERT_TRUE(scene.startDaemon(settings)) << scene.daemonLog();
        scene.rememberForViewer(storedGroup);
        ASSERT_TRUE(scene.startViewer());
    }

    // Every run of the runner ends cleanly, also under the sanitizers.
    void expectCleanEnd(const kit::ViewerOutput &output)
    {
        EXPECT_EQ(output.exitStatus, 0) << output.err;
        EXPECT_EQ(kit::sanitizerReport(output.err), "") << output.err;
        EXPECT_EQ(kit::sanitizerReport(scene.daemonLog()), "") << scene.daemonLog();
        EXPECT_EQ(kit::sanitizerReport(scene.serverErrors()), "") << scene.serverErrors();
    }

    SystemScene scene;
};

}  // namespace

TEST_F(WholeSystem, TheBoxReportsAndItsViewerShowsItInTheGroupRanking)
{
    runFleet(12, 2);
    const std::string description = "den & <attic>";
    long before = kit::systemUptime();
    ASSERT_NO_FATAL_FAILURE(startBox(settings("alice", "secret", 2, scene.server().url(), description), 2));
    const kit::ViewerOutput &loaded = scene.play("wait");
    long after = kit::systemUptime();

    std::string log = scene.daemonLog();
    EXPECT_NE(log.find(SCENE_MAC_LINE), std::string::npos) << log;
    EXPECT_NE(log.find("[morvo] next Update in 10 min\n"), std::string::npos) << log;

    // The group's ranking: the fleet's boxes of group 2 and this box, in order.
    const auto &screen = loaded.screens.screen("after wait");
    EXPECT_EQ(textsOf(screen, "eComboBox"), (Texts{"(2) Cable", "10"}));
    EXPECT_EQ(textOf(screen, "eStatusBar"), "press ok for details");
    std::vector<Row> ranking = kit::rankingRows(screen);
    expectRankOrder(ranking);
    auto ours = std::find_if(ranking.begin(), ranking.end(),
                             [&](const Row &r) { return r.user == "alice" && r.description == description; });
    ASSERT_NE(ours, ranking.end()) << loaded.out;
    const Row box = *ours;
    const size_t place = size_t(ours - ranking.begin());
    EXPECT_GE(secondsOf(box.duration), before / 60 * 60);
    EXPECT_LE(secondsOf(box.duration), after / 60 * 60);
    Texts others;
    for (const Row &r : ranking)
        if (&r != &*ours)
            others.push_back(r.withoutRank());
    EXPECT_EQ(others, fleetRanking(fleetOf(12, 2), 2));

    // OK on this box's entry, then the record ranking and the information box,
    // which finds the daemon running beside the viewer.
    std::string steps;
    for (size_t i = 0; i < place; ++i)
        steps += "down ";
    const kit::ViewerOutput &output = scene.finish(steps + "ok ok red blue ok cancel");
    expectCleanEnd(output);
    const std::string uptime = shown(secondsOf(box.duration), true);
    EXPECT_EQ(
        output.screens.boxes(),
        (Texts{"Info",
               "User:  alice\nGroup:  Cable\nUptime:  " + uptime + "\nRecord:  " + uptime +
                   "\nOS:  " + kit::systemIdentity() + "\nDescription:  " + description,
               "Info", "Quintara\n\nDevices: 13\nUsers: 7\nGroups: 2\n\nDaemon: running" + std::string(credits)}));
    const auto &records = output.screens.screen("after red");
    EXPECT_EQ(textsOf(records, "eLabel")[4], "Record");
    std::vector<Row> recordRanking = kit::rankingRows(records);
    ASSERT_GT(recordRanking.size(), place);
    EXPECT_EQ(recordRanking[place].withoutRank(), box.withoutRank());
}

TEST_F(WholeSystem, AnotherPasswordForARegisteredUserIsRefusedAndLeavesNoTrace)
{
    runFleet(8, 2);
    std::vector<quintara::SimulatedBox> fleet = fleetOf(8, 2);
    // A user of the fleet whose name the settings file can hold.
    auto taken = std::find_if(fleet.begin(), fleet.end(), [](const quintara::SimulatedBox &b) {
        return b.identity.user.find('=') == std::string::npos;
    });
    ASSERT_NE(taken, fleet.end());
    const quintara::BoxReport &owner = taken->identity;
    ASSERT_NO_FATAL_FAILURE(startBox(
        settings(owner.user, "not-" + owner.password, owner.group, scene.server().url(), "intruder"), owner.group));
    const kit::ViewerOutput &loaded = scene.play("wait");

    std::string log = scene.daemonLog();
    EXPECT_NE(log.find("[morvo] Transfer not successful code=403\n"), std::string::npos) << log;
    EXPECT_NE(scene.serverErrors().find(": 403 "), std::string::npos) << scene.serverErrors();

    Texts ranking;
    for (const Row &r : kit::rankingRows(loaded.screens.screen("after wait")))
        ranking.push_back(r.withoutRank());
    EXPECT_EQ(ranking, fleetRanking(fleet, owner.group));

    const kit::ViewerOutput &output = scene.finish("blue ok cancel");
    expectCleanEnd(output);
    EXPECT_EQ(output.screens.boxes(),
              (Texts{"Info", "Quintara\n\nDevices: 8\nUsers: 4\nGroups: 2\n\nDaemon: running" + std::string(credits)}));
}

namespace {

// The server under a sub-path, as behind a proxy that passes it on.
class WholeSystemUnderSubPath : public WholeSystem {
protected:
    std::vector<std::string> serverOptions() const override { return {"--base-path", "/uptime"}; }
};

}  // namespace

// A box whose server URL names that path: its daemon takes host and port
// from the URL and reports to the root, its viewer asks for
// /uptime/getXML.php; the box's entry in the ranking shows both arrived.
TEST_F(WholeSystemUnderSubPath, ABoxSetToTheSubPathReportsAndShowsTheRanking)
{
    runFleet(6, 2);
    ASSERT_NO_FATAL_FAILURE(startBox(settings("alice", "secret", 2, scene.server().url() + "/uptime", "den"), 2));
    const kit::ViewerOutput &loaded = scene.play("wait");

    std::string log = scene.daemonLog();
    EXPECT_EQ(log.find("[morvo] ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("not successful"), std::string::npos) << log;
    std::vector<Row> ranking = kit::rankingRows(loaded.screens.screen("after wait"));
    Texts others;
    bool ours = false;
    for (const Row &r : ranking) {
        if (r.user == "alice" && r.description == "den")
            ours = true;
        else
            others.push_back(r.withoutRank());
    }
    EXPECT_TRUE(ours) << loaded.out;
    EXPECT_EQ(others, fleetRanking(fleetOf(6, 2), 2)) << loaded.out;

    expectCleanEnd(scene.finish("cancel"));
}
