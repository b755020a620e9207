// The runner's command line and environment for a run of the viewer.
#include "support/viewer_command.h"

namespace kit {

ChildOptions viewerOptions(const ViewerBuild &build, const ViewerRun &run)
{
    ChildOptions options;
    // layout wins over shapes: with both set, the runner gets --print-layout.
    options.argv = {build.runner,   run.layout ? "--print-layout" : run.shapes ? "--print-all" : "--print",
                    "--locale-dir", build.localeDir,
                    "--wait-limit", "20"};
    if (!run.pictureDir.empty())
        options.argv.insert(options.argv.end(), {"--png", run.pictureDir});
    if (!run.windowDisplay.empty())
        options.argv.push_back("--window");
    // The script is then read from "-", standard input, which pipeStdin below opens, and run.keys
    // goes unused.
    if (run.keysFromInput)
        options.argv.insert(options.argv.end(), {"--script", "-"});
    else
        options.argv.insert(options.argv.end(), {"--keys", run.keys});
    options.argv.push_back(build.plugin);
    options.pipeStdin = run.keysFromInput;
    options.unsetEnv = proxyVariables;
    options.env = {"QUINTARA_CONFIG=" + run.configPath, "LC_ALL=C.UTF-8", "LANGUAGE=" + run.language};
    if (!run.windowDisplay.empty())
        options.env.push_back("DISPLAY=" + run.windowDisplay);
    // Without debug, QUINTARA_DEBUG is also removed, so a value inherited from this process cannot
    // switch it on.
    if (run.debug)
        options.env.push_back("QUINTARA_DEBUG=1");
    else
        options.unsetEnv.push_back("QUINTARA_DEBUG");
    return options;
}

}  // namespace kit
