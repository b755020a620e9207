// system_demo: the whole system at work on this machine, as scripts/run shows
// it. The statistics server on loopback with a fresh database, a simulated
// fleet reporting to it through the boxes' protocol, the report daemon
// reporting this machine, and the viewer plug-in run by the runner, its
// window printed as text after each key and, with --pictures DIR, also
// written there as a picture after each key. Its texts are in the language
// --language names, else in the one the locale variables name (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG), found in the catalogues the build made from
// po/. With --keep the server, the fleet (every 10 minutes) and the daemon
// then run on, their logs shown, until the process is killed.
//
// scripts/run starts it as the first process of a private PID and mount
// namespace, so that everything it starts ends with it; --private-network
// gives it a network of its own with a veth eth0 (for a machine where no
// interface has a hardware address).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fleet/report_client.h"
#include "support/net_namespace.h"
#include "system_scene.h"

namespace {

// The box this machine plays: its account and the group it reports to.
const char user[] = "demo";
const char password[] = "demo";
const int group = 2;
const char description[] = "this machine";
const int topEntries = 20;
const char groups[] = "1 Nordlicht\n2 Kestrel\n3 Cable\n4 Terrestrial\n";
const std::vector<std::string> fleetOptions = {"-b", "36", "-g", "4", "-u", "2"};

// The viewer's language as gettext takes it from the environment: LANGUAGE,
// else the locale of LC_ALL, LC_MESSAGES or LANG without its codeset and
// modifier ("de_DE.UTF-8" is de_DE, whose texts gettext finds in de); "" for
// the C locale, whose texts are as written.
std::string languageOfEnvironment()
{
    if (const char *languages = std::getenv("LANGUAGE"); languages && *languages)
        return languages;
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *locale = std::getenv(variable);
        if (!locale || !*locale)
            continue;
        std::string language(locale, std::strcspn(locale, ".@"));
        return language == "C" || language == "POSIX" ? "" : language;
    }
    return "";
}

void step(const std::string &what)
{
    std::printf("\n### %s\n", what.c_str());
}

void indented(const std::string &text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::printf("    %s\n", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

// A path of the build as seen from the working directory: "build/daemon/morvo".
std::string shown(const std::string &path)
{
    std::string relative = std::filesystem::path(path).lexically_relative(std::filesystem::current_path()).string();
    return relative.empty() || relative.compare(0, 2, "..") == 0 ? path : relative;
}

// Where the user's entry stands in the group's ranking the viewer will load
// (1 when it is not there).
int placeOf(const SystemScene &scene)
{
    quintara::HttpExchange document =
        quintara::http_get({scene.server().host(), scene.server().port()},
                           "/getXML.php?group=" + std::to_string(group) + "&limit=" + std::to_string(topEntries),
                           quintara::ReadMode::WholeReply);
    const std::string entry = "<list-a><user>";
    int place = 0;
    for (size_t at = document.reply.find(entry); at != std::string::npos; at = document.reply.find(entry, at + 1)) {
        ++place;
        if (document.reply.compare(at + entry.size(), std::strlen(user) + 7, std::string(user) + "</user>") == 0)
            return place;
    }
    return 1;
}

// Shows what the daemon and the server log as it comes, until the daemon ends,
// under a heading with the program's name whenever the other one speaks.
void followLogs(SystemScene &scene, size_t daemonShown)
{
    const std::string daemonName = shown(DAEMON_BINARY), serverName = shown(QUINTARA_SERVER_BINARY);
    size_t serverShown = scene.serverErrors().size();
    std::printf("==> %s <==\n\n==> %s <==\n", daemonName.c_str(), serverName.c_str());
    std::string last = serverName;
    while (scene.daemonRunning()) {
        const std::pair<std::string, std::string> logs[] = {{daemonName, scene.daemonLog()},
                                                            {serverName, scene.serverErrors()}};
        for (const auto &[name, log] : logs) {
            size_t &shownSoFar = name == daemonName ? daemonShown : serverShown;
            if (log.size() <= shownSoFar)
                continue;
            if (name != last)
                std::printf("\n==> %s <==\n", name.c_str());
            last = name;
            std::fputs(log.substr(shownSoFar).c_str(), stdout);
            std::fflush(stdout);
            shownSoFar = log.size();
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    bool keep = false, privateNetwork = false;
    std::string pictureDir, language = languageOfEnvironment();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else if (std::strcmp(argv[i], "--private-network") == 0) {
            privateNetwork = true;
        } else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc) {
            pictureDir = argv[++i];
        } else if (std::strcmp(argv[i], "--language") == 0 && i + 1 < argc) {
            language = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: system_demo [--keep] [--private-network] [--pictures DIR] [--language LANG]\n");
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the children write to the same output

    SystemScene scene;
    if (privateNetwork) {
        // Loopback and a veth named eth0 with a locally administered address.
        std::string why = kit::enterPrivateNetwork("02:00:5e:00:00:01", "192.168.77.1/24");
        if (!why.empty()) {
            std::fprintf(stderr, "system_demo: %s\n", why.c_str());
            return 1;
        }
    }

    step("statistics server on loopback, fresh database " + scene.folder() + "/stats.db");
    if (!scene.startServer(groups)) {
        std::fprintf(stderr, "%s\nsystem_demo: the server did not start\n", scene.serverErrors().c_str());
        return 1;
    }
    indented(scene.server().banner());

    step("a simulated fleet: 36 boxes in 4 groups report once, through the report protocol");
    std::string out, err;
    scene.runFleet(fleetOptions, &out, &err);
    indented(out);
    std::fputs(err.c_str(), stderr);

    // One settings file for the daemon and the viewer, at /etc/morvo.conf in
    // the box's mount namespace only (the machine's own /etc stays as it is).
    const std::string settings = "USERNAME=" + std::string(user) + "\nPASSNAME=" + password +
                                 "\nGROUPID=" + std::to_string(group) + "\nSERVERNAME=" + scene.server().url() +
                                 "\nDESCRIPTION=" + description + "\n";
    step("/etc/morvo.conf for the daemon and the viewer (only inside this run's namespaces)");
    indented(settings);

    step(shown(DAEMON_BINARY) + ", started without arguments: it reads /etc/morvo.conf and reports at once");
    scene.startDaemon(settings);
    std::string daemonLog = scene.daemonLog();
    indented(daemonLog);

    // The viewer starts with the daemon's group and a longer list, as if it had
    // shown them the last time. The keys: the start-up download, red to the
    // record ranking and back, the group selector to the next group and green
    // to load it, up to the user field and yellow to load that user's group
    // (the daemon's), down the ranking to this box's entry and OK for its
    // details, OK, blue for the information box, OK, and cancel to close.
    scene.rememberForViewer(group, topEntries);
    std::string keys = "wait red red up up up ok down ok green wait up up yellow wait";
    for (int place = placeOf(scene); place > 1; --place)
        keys += " down";
    keys += " ok ok blue ok cancel";
    step("the viewer: " + shown(VIEWER_RUNNER_PATH) + " loads " + shown(VELTARI_PLUGIN_PATH) + " and plays the keys");
    std::printf("    %s\n", keys.c_str());
    if (!language.empty())
        std::printf("    (in the language %s, from the catalogues in %s)\n", language.c_str(),
                    shown(CATALOGUE_DIR).c_str());
    std::printf("    (each screen below is the window as text after that key; [..] and > mark the focus)\n");
    int status = scene.showViewer(keys, pictureDir, language);
    if (status != 0) {
        std::fprintf(stderr, "system_demo: the runner ended with status %d\n", status);
        return status;
    }
    if (!pictureDir.empty()) {
        step("the same screens as pictures, as the television shows them (NNN-STEP.png, one per screen)");
        std::printf("    %s\n", shown(pictureDir).c_str());
    }

    std::string refused = scene.serverErrors();
    if (!refused.empty()) {
        step("what the server refused");
        indented(refused);
    }

    if (keep) {
        step("the server at " + scene.server().url() +
             ", the fleet (every 10 minutes) and morvo keep running; Ctrl-C stops them");
        std::printf("    the rankings on the web: %s/ (the same as JSON: %s/api/v1/summary)\n",
                    scene.server().url().c_str(), scene.server().url().c_str());
        if (privateNetwork)
            std::printf("    (in this run's private network: only this run reaches the server)\n");
        // The fleet's boxes report every 10 minutes like real ones; its first
        // round repeats the reports just made, which changes nothing.
        std::vector<std::string> everyTenMinutes = fleetOptions;
        everyTenMinutes.insert(everyTenMinutes.end(), {"-r", "1000000", "-p", "600"});
        scene.startFleet(everyTenMinutes);
        followLogs(scene, daemonLog.size());
    }
    return 0;
}
