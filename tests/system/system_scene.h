// The whole system on one machine for a test: the statistics server on loopback,
// and a box (the real report daemon beside the real plug-in run by the host's
// runner) in one private PID and mount namespace, all inside a private network
// with loopback and an eth0 of a known hardware address.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "viewer_run.h"

#define SCENE_MAC "00:1a:2b:3c:4d:5e"
#define SCENE_MAC_LINE "[morvo] MAC=001A2B3C4D5E by Interface=eth0\n"

class SystemScene {
public:
    SystemScene();
    ~SystemScene();
    SystemScene(const SystemScene &) = delete;
    SystemScene &operator=(const SystemScene &) = delete;

    // Moves this process into a private network with loopback and eth0. Empty
    // on success, else why the scene cannot be made here (for GTEST_SKIP).
    std::string enter();

    // Starts the server on a free loopback port with a fresh database and the
    // group descriptions ("ID DESCRIPTION" lines). False when it did not start.
    bool startServer(const std::string &groups);
    std::string serverUrl() const;      // http://127.0.0.1:PORT
    std::string serverAddress() const;  // 127.0.0.1:PORT
    const std::string &serverErrors();  // what the server wrote to standard error so far

    // Runs the fleet simulator against the server with these options
    // (quintara-fleet's own); returns its exit status and keeps its output.
    int runFleet(const std::vector<std::string> &options, std::string *out);

    // Starts the box: the settings text becomes /etc/morvo.conf, which the
    // daemon (started without arguments) and the viewer both read; the host's
    // configuration store holds storedGroup as the last group. The runner
    // starts once the daemon has logged the answer to its first report and
    // takes its steps from play() and finish().
    bool startBox(const std::string &settings, int storedGroup);

    // Plays the steps and returns once their screens are printed.
    const ViewerOutput &play(const std::string &steps);
    // Plays the last steps (they must close the window) and waits for the box's
    // namespace to end; exitStatus is the runner's.
    const ViewerOutput &finish(const std::string &steps);

    std::string daemonLog() const;

private:
    void refresh();

    std::string dir_;
    ChildProcess server_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> box_;
    int plays_ = 0;
    ViewerOutput viewer_;
};
