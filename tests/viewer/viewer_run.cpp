// ViewerRunner: the runner in private namespaces with the test's settings files.
#include "viewer_run.h"

namespace {

kit::Namespaces box(const ViewerRun &request)
{
    kit::Namespaces namespaces;
    namespaces.pid = true;
    namespaces.network = request.privateNetwork;
    // An absent file is hidden, so that the machine's own cannot stand in.
    namespaces.files = {{"/etc/morvo.conf", request.etcSettings}, {"/var/etc/morvo.conf", request.varSettings}};
    return namespaces;
}

}  // namespace

std::string ViewerRunner::problem()
{
    static const std::string why = kit::namespaceProblem(box(ViewerRun()));
    return why;
}

namespace {

kit::ChildOptions runnerOptions(const ViewerRun &request, const std::string &configPath)
{
    kit::ViewerRun how = request;
    how.configPath = configPath;
    return kit::viewerOptions({VIEWER_RUNNER_PATH, VELTARI_PLUGIN_PATH, CATALOGUE_DIR}, how);
}

}  // namespace

bool ViewerRunner::start(const ViewerRun &request, kit::ChildProcess &process) const
{
    kit::ChildOptions options = runnerOptions(request, configPath());
    options.namespaces = box(request);
    return process.start(options);
}

kit::ViewerOutput ViewerRunner::run(const ViewerRun &request) const
{
    kit::ChildOptions options = runnerOptions(request, configPath());
    // The daemon's stand-in is the first process of the namespaces, which the
    // runner then joins.
    kit::ChildProcess daemon;
    if (request.daemonRunning) {
        kit::ChildOptions sleeper;
        sleeper.program = "sleep";
        sleeper.argv = {"morvo", "600"};
        sleeper.namespaces = box(request);
        if (daemon.start(sleeper))
            options.namespaces.join = daemon.innerPid();
    } else {
        options.namespaces = box(request);
    }
    kit::CommandResult result = kit::runCommand(options, 90000);
    return {result.status, result.out, result.err, kit::RunnerScreens(result.out)};
}
