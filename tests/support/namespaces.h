// The namespaces a child process of the kit can run in: its own PID
// namespace (so that it sees no other copy of the daemon and ends all it
// started), a private mount namespace with files laid over fixed paths, a
// network of its own with a veth eth0 of a given hardware address, or the
// namespaces of a process already running in them.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "support/file_overlay.h"

namespace kit {

struct Namespaces {
    // The first process of a new PID namespace with its own /proc (which
    // takes a private mount namespace); when it ends, all it started ends.
    bool pid = false;
    bool mount = false;              // a private mount namespace
    bool network = false;            // a network namespace of its own with loopback up
    std::string eth0Mac;             // with network: a veth eth0 with this hardware address
    std::string eth0Ipv4;            // and, unless empty, this address ("10.77.0.1/24")
    std::vector<FileOverlay> files;  // laid over their paths (takes a private mount namespace)
    // Instead of all the above: the PID and mount namespaces of this process
    // (seen from here), for instance a daemon's that a test started before.
    pid_t join = 0;

    bool any() const { return pid || mount || network || !files.empty() || join > 0; }
};

// The command that runs argv in the namespaces: program is the file run
// (argv[0] when empty), workDir an empty folder for the overlays' layers
// (needed with files only).
std::vector<std::string> namespaceCommand(const Namespaces &namespaces, const std::string &program,
                                          const std::vector<std::string> &argv, const std::string &workDir = "");

// Empty when a child process can be run in the namespaces here, else why not
// (for GTEST_SKIP).
std::string namespaceProblem(const Namespaces &namespaces);

}  // namespace kit
