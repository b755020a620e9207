// SystemScene: the whole system on one machine, for the system tests and the
// demo. The statistics server runs on loopback with a fresh database; the
// simulated fleet reports to it; the box is the real report daemon, the first
// process of a PID and mount namespace of its own in which the settings file
// lies at /etc/morvo.conf; the viewer plug-in, run by the runner, joins
// the box's namespaces, so that it reads the same file and sees the daemon
// running beside it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "support/viewer_command.h"

// Its files lie in a fresh folder. Ending, it kills the viewer, the box and
// the fleet in that order (its members' own destructors do), then the server.
class SystemScene {
public:
    // Empty when boxes can be made here, else why not.
    static std::string boxProblem();

    const std::string &folder() const { return dir.path(); }

    // Starts the server on a free loopback port with a fresh database in the
    // scene's folder, the group descriptions ("ID DESCRIPTION" lines) and the
    // options the fleet needs (kit::fleetServerOptions), then `options`.
    // False when it did not start (serverErrors() may say why).
    bool startServer(const std::string &groups, const std::vector<std::string> &options = {});
    const kit::ServerProcess &server() const { return *statistics; }
    std::string serverErrors();  // what the server wrote to standard error so far

    // Runs the fleet simulator against the server with these options
    // (quintara-fleet's own); returns its exit status and keeps its output.
    int runFleet(const std::vector<std::string> &options, std::string *out, std::string *err);
    // Starts it in the background, its output thrown away but its errors shown.
    bool startFleet(const std::vector<std::string> &options);

    // Starts the box: the daemon, without arguments, reads the settings from
    // /etc/morvo.conf. Returns once it has logged the answer to its first
    // report; false when it ended before.
    bool startDaemon(const std::string &settings);
    std::string daemonLog();  // what the daemon logged so far
    bool daemonRunning();

    // What the viewer's configuration store holds at its start: the last group
    // and, unless 0, the list length.
    void rememberForViewer(int group, int top = 0);
    // Starts the viewer on the box, printing its screens (--print) after the
    // steps that play() and finish() give it.
    bool startViewer();
    // Plays the steps and returns once their screens are printed.
    const kit::ViewerOutput &play(const std::string &steps);
    // Plays the last steps (they must close the window) and waits for the
    // runner's end; exitStatus is the runner's.
    const kit::ViewerOutput &finish(const std::string &steps);
    // Runs the viewer on the box with these steps, its screens laid out as text
    // on this process's standard output and, given a folder, also written there
    // as pictures; its texts in language ($LANGUAGE, "" as written). Returns the
    // runner's exit status (-1 without a box).
    int showViewer(const std::string &keys, const std::string &pictureDir = "", const std::string &language = "");

private:
    // keys: played at once, else written to standard input by play().
    kit::ChildOptions viewerOptions(bool layout, const std::string &keys, const std::string &pictureDir = "",
                                    const std::string &language = "");
    void refresh();
    kit::ChildOptions fleetCommand(const std::vector<std::string> &options) const;

    // Members end in the order opposite to this one.
    kit::ScratchDir dir;
    std::unique_ptr<kit::ServerProcess> statistics;
    std::string serverFailure;  // why the server did not start
    kit::ChildProcess fleet;
    kit::ChildProcess box;
    kit::ChildProcess viewer;
    int plays = 0;
    kit::ViewerOutput output;
};
