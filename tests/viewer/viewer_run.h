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

// A run of the viewer (its steps, language, pictures and window) in the box's
// setting.
struct ViewerRun : kit::ViewerRun {
    std::optional<std::string> etcSettings;  // /etc/morvo.conf, absent when unset
    std::optional<std::string> varSettings;  // /var/etc/morvo.conf, absent when unset
    bool privateNetwork = false;             // a network of its own with only loopback
    bool daemonRunning = false;              // a process whose argv[0] is the daemon's name
};

class ViewerRunner {
public:
    // Empty when this machine lets the tests make the namespaces and overlays,
    // else why not.
    static std::string problem();

    kit::ViewerOutput run(const ViewerRun &run) const;
    // Starts the runner as process and returns at once (no daemon's stand-in).
    bool start(const ViewerRun &run, kit::ChildProcess &process) const;
    std::string configPath() const { return dir.file("host.conf"); }

private:
    // The configuration store's folder, under the build tree: the runs overlay
    // /var, where the system's temporary folder might lie.
    kit::ScratchDir dir{SCRATCH_BASE};
};
