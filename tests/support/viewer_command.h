// The viewer plug-in run by the host's runner as a person at the box would
// run it: the runner's command and environment for one run, printing its
// screens after each step.
#pragma once

#include <string>

#include "support/child_process.h"
#include "support/runner_screens.h"

namespace kit {

// Where the build put the runner, the plug-in and its message catalogues.
struct ViewerBuild {
    std::string runner;
    std::string plugin;
    std::string localeDir;
};

struct ViewerRun {
    std::string keys;            // the steps played (see veltari-runner --help)
    bool keysFromInput = false;  // instead: steps written to standard input as the run goes
    bool layout = false;         // screens laid out as text (--print-layout), not listed (--print)
    bool shapes = false;         // listed with their filled areas and frames (--print-all)
    std::string configPath;      // the host's configuration store ($QUINTARA_CONFIG)
    std::string language;        // $LANGUAGE; "" shows the texts as written
    bool debug = true;           // the host's debug lines on standard error ($QUINTARA_DEBUG)
    std::string pictureDir;      // also each screen as a picture in this folder (--png)
    std::string windowDisplay;   // the screen also in a window on this X display (--window)
};

// What one run of the viewer left.
struct ViewerOutput {
    int exitStatus = -1;  // the runner's, which is the plug-in's result
    std::string out, err;
    RunnerScreens screens;  // read from out
};

// Options for a child process that runs the viewer: no proxy, a longest wait
// of 20 seconds per step, the catalogues of the build.
ChildOptions viewerOptions(const ViewerBuild &build, const ViewerRun &run);

}  // namespace kit
