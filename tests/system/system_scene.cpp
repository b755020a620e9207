// SystemScene: the server and fleet as children of this process, the box as a
// daemon in namespaces of its own, the viewer joining them.
#include "system_scene.h"

#include <stdexcept>

namespace {

// The longest wait for the server start, a fleet run, the daemon's first answer and a viewer step;
// showViewer allows ten times this.
const int waitMs = 60000;

kit::Namespaces boxNamespaces(const std::string &settings)
{
    kit::Namespaces box;
    box.pid = true;
    // The settings lie at /etc/morvo.conf only inside the box's namespaces.
    box.files = {{"/etc/morvo.conf", settings}};
    return box;
}

}  // namespace

std::string SystemScene::boxProblem()
{
    // Asks about the same kinds of namespace that startDaemon uses, with empty file content.
    return kit::namespaceProblem(boxNamespaces(""));
}

bool SystemScene::startServer(const std::string &groups, const std::vector<std::string> &serverOptions)
{
    kit::ChildOptions options;
    // Port 0 leaves the choice of a free port to the server.
    options.argv = {QUINTARA_SERVER_BINARY, "-l", "127.0.0.1:0", "-g", dir.write("groups", groups)};
    // The fleet plays its boxes from this host, its rounds faster than the clock.
    for (const std::string &option : kit::fleetServerOptions())
        options.argv.push_back(option);
    options.argv.insert(options.argv.end(), serverOptions.begin(), serverOptions.end());
    options.argv.push_back(dir.file("stats.db"));
    options.unsetEnv = kit::proxyVariables;
    try {
        // When the constructor throws, statistics stays null and its message is kept for
        // serverErrors().
        statistics = std::make_unique<kit::ServerProcess>(options, waitMs);
    } catch (const std::exception &e) {
        serverFailure = e.what();
        return false;
    }
    return true;
}

std::string SystemScene::serverErrors()
{
    return statistics ? statistics->errors() : serverFailure;
}

kit::ChildOptions SystemScene::fleetCommand(const std::vector<std::string> &options) const
{
    kit::ChildOptions command;
    // Requires a successful startServer, because statistics is dereferenced here.
    command.argv = {QUINTARA_FLEET_BINARY, "-s", statistics->address()};
    command.argv.insert(command.argv.end(), options.begin(), options.end());
    command.unsetEnv = kit::proxyVariables;
    return command;
}

int SystemScene::runFleet(const std::vector<std::string> &options, std::string *out, std::string *err)
{
    kit::CommandResult result = kit::runCommand(fleetCommand(options), waitMs);
    *out = result.out;
    *err = result.err;
    return result.status;
}

bool SystemScene::startFleet(const std::vector<std::string> &options)
{
    kit::ChildOptions command = fleetCommand(options);
    // Standard output is thrown away, and the other output is inherited from this process.
    command.stdoutFile = "/dev/null";
    command.inheritOutput = true;
    return fleet.start(command);
}

bool SystemScene::startDaemon(const std::string &settings)
{
    kit::ChildOptions daemon;
    daemon.argv = {DAEMON_BINARY};
    daemon.unsetEnv = kit::proxyVariables;
    daemon.namespaces = boxNamespaces(settings);
    if (!box.start(daemon))
        return false;
    // Polls in 100 ms steps up to waitMs; either log line means the first report got an answer,
    // successful or not. An exit or a timeout before that gives false.
    for (int waited = 0; waited < waitMs && box.running(); waited += 100) {
        const std::string &log = box.out();
        if (log.find("[morvo] next Update in") != std::string::npos ||
            log.find("[morvo] Transfer not successful") != std::string::npos)
            return true;
        box.collect(100);
    }
    return false;
}

std::string SystemScene::daemonLog()
{
    // Collects briefly first, so the log includes what was written since the last read.
    box.collect(50);
    return box.out() + box.err();
}

bool SystemScene::daemonRunning()
{
    return box.running();
}

void SystemScene::rememberForViewer(int group, int top)
{
    // Lines take the form "i KEY VALUE"; group 2 with top 20 gives two lines, and top 0 gives only
    // the group line.
    std::string store = "i /extras/uptime/last_group_id " + std::to_string(group) + "\n";
    if (top > 0)
        store += "i /extras/uptime/last_top " + std::to_string(top) + "\n";
    dir.write("host.conf", store);
}

kit::ChildOptions SystemScene::viewerOptions(bool layout, const std::string &keys, const std::string &pictureDir,
                                             const std::string &language)
{
    kit::ViewerRun run;
    run.pictureDir = pictureDir;
    run.language = language;
    run.keys = keys;
    // An empty key string means the steps come over standard input, sent by play() and finish().
    run.keysFromInput = keys.empty();
    run.print = layout ? "--print-layout" : "--print";
    run.configPath = dir.file("host.conf");
    // Layout runs (showViewer) go without the host's debug lines; stepped runs keep them.
    run.debug = !layout;
    kit::ChildOptions options = kit::viewerOptions({VIEWER_RUNNER_PATH, VELTARI_PLUGIN_PATH, CATALOGUE_DIR}, run);
    // Joining the box's namespaces gives the viewer the daemon's /etc/morvo.conf; the callers
    // start it only when this pid is positive.
    options.namespaces.join = box.innerPid();
    return options;
}

bool SystemScene::startViewer()
{
    kit::ChildOptions options = viewerOptions(false, "");
    return options.namespaces.join > 0 && viewer.start(options);
}

const kit::ViewerOutput &SystemScene::play(const std::string &steps)
{
    // A short sleep of a number not used before marks the end: once its screen
    // shows up, the screens of the steps before it are complete.
    std::string mark = "sleep:" + std::to_string(++plays);
    // For example, the third play() sends "STEPS sleep:3" and waits for "== after sleep:3 ==".
    viewer.writeStdin(steps + " " + mark + "\n");
    viewer.waitForStdout("== after " + mark + " ==\n", waitMs);
    refresh();
    return output;
}

const kit::ViewerOutput &SystemScene::finish(const std::string &steps)
{
    viewer.writeStdin(steps + "\n");
    // The closing steps must end the runner within waitMs; waitExit's result becomes exitStatus.
    output.exitStatus = viewer.waitExit(waitMs);
    refresh();
    return output;
}

void SystemScene::refresh()
{
    output.out = viewer.out();
    output.err = viewer.err();
    // Screens are parsed again from the whole output, so output holds every screen since the
    // start.
    output.screens = kit::RunnerScreens(output.out);
}

int SystemScene::showViewer(const std::string &keys, const std::string &pictureDir, const std::string &language)
{
    kit::ChildOptions options = viewerOptions(true, keys, pictureDir, language);
    // The laid-out screens go straight to this process's output instead of being captured.
    options.inheritOutput = true;
    return options.namespaces.join > 0 ? kit::runCommand(options, 10 * waitMs).status : -1;
}
