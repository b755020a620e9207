// Runs the real plug-in veltari.so.0 through the host's runner, as a person at the
// box would, with the settings files at their fixed places: the runner starts in a
// private PID and mount namespace in which the test's files lie over
// /etc/morvo.conf and /var/etc/morvo.conf, and, when asked, in a private network
// and beside a process named like the report daemon.
#pragma once

#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "support/viewer_command.h"

struct ViewerRun {
    std::optional<std::string> etcSettings;  // /etc/morvo.conf, absent when unset
    std::optional<std::string> varSettings;  // /var/etc/morvo.conf, absent when unset
    std::string keys;                        // the runner's steps
    std::string language;                    // LANGUAGE for the catalogue; "" shows the texts as written
    bool privateNetwork = false;             // a network of its own with only loopback
    bool daemonRunning = false;              // a process whose argv[0] is the daemon's name
    bool keysFromInput = false;              // steps from start()'s standard input instead of keys
    std::string pictureDir;                  // each screen also as a picture there (--png)
    std::string windowDisplay;               // the screen also in a window on this X display
};

class ViewerRunner {
public:
    ViewerRunner();  // a scratch directory with the configuration store in it

    // Empty when this machine lets the tests make the namespaces and overlays,
    // else why not.
    static std::string problem();

    kit::ViewerOutput run(const ViewerRun &run) const;
    // Starts the runner as process and returns at once (no daemon's stand-in).
    bool start(const ViewerRun &run, kit::ChildProcess &process) const;
    std::string configPath() const { return dir.file("host.conf"); }

private:
    // Under the build tree: the runs overlay /var, where the system's
    // temporary folder might lie.
    kit::ScratchDir dir{SCRATCH_BASE};
};
