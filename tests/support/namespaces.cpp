// Namespaces by unshare(1) or nsenter(1), set up inside by the kit's
// namespace_setup program before it runs the command.
#include "support/namespaces.h"

#include <unistd.h>

#include "support/child_process.h"

namespace kit {

// Builds the full argument list that runs argv inside the namespaces. When join is set, nsenter
// enters that process's PID and mount namespaces and every other field is ignored. Otherwise
// unshare makes the namespaces that were asked for. In both cases the setup program comes next and
// receives its options, and the command goes last.
std::vector<std::string> namespaceCommand(const Namespaces &namespaces, const std::string &program,
                                          const std::vector<std::string> &argv, const std::string &workDir)
{
    // Example: with program "" and argv {"ls", "-l"}, file is "ls", so the list ends "--exec ls --
    // ls -l". The setup program's execvp then gets an argv that starts at "ls".
    const std::string &file = program.empty() && !argv.empty() ? argv[0] : program;
    std::vector<std::string> command;
    if (namespaces.join > 0) {
        // nsenter forks once inside, as a PID namespace is entered by a new process.
        command = {"nsenter", "--target",         std::to_string(namespaces.join), "--pid", "--mount",
                   "--",      KIT_NAMESPACE_SETUP};
    } else {
        command = {"unshare"};
        // --fork makes the child, not unshare itself, the first process of the new PID namespace.
        // --kill-child ends that child when unshare dies.
        if (namespaces.pid)
            command.insert(command.end(), {"--pid", "--fork", "--mount-proc", "--kill-child"});
        // A fresh /proc and the overlays are mounted inside this namespace. Private propagation
        // keeps those mounts from reaching the outer namespace.
        if (namespaces.pid || namespaces.mount || !namespaces.files.empty())
            command.insert(command.end(), {"--mount", "--propagation", "private"});
        if (namespaces.network)
            command.push_back("--net");
        command.push_back(KIT_NAMESPACE_SETUP);
        // A new network namespace starts with loopback down, so the setup program is always told
        // to bring it up.
        if (namespaces.network)
            command.push_back("--loopback");
        // An empty eth0Mac means no veth. An empty address travels as "-", which the setup program
        // turns back into an empty one.
        if (namespaces.network && !namespaces.eth0Mac.empty())
            command.insert(command.end(), {"--veth", "eth0", namespaces.eth0Mac,
                                           namespaces.eth0Ipv4.empty() ? "-" : namespaces.eth0Ipv4});
        // The setup program refuses --file and --hide without --work.
        if (!namespaces.files.empty())
            command.insert(command.end(), {"--work", workDir});
        for (const FileOverlay &overlay : namespaces.files) {
            if (overlay.text)
                command.insert(command.end(), {"--file", overlay.path, *overlay.text});
            else
                command.insert(command.end(), {"--hide", overlay.path});
        }
    }
    // argv follows "--" whole, argv[0] included, because the setup program passes everything after
    // "--" to execvp as the new argv.
    command.insert(command.end(), {"--exec", file, "--"});
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// Probes the namespaces by running "true" in them with a limit of 30000 passed to runCommand. Any
// nonzero status counts as failure, and the reason given includes the probe's stderr.
std::string namespaceProblem(const Namespaces &namespaces)
{
    ChildOptions probe;
    probe.argv = {"true"};
    probe.namespaces = namespaces;
    CommandResult result = runCommand(probe, 30000);
    if (result.status == 0)
        return "";
    std::string why = "cannot run a program in private namespaces here";
    if (geteuid() != 0)
        why += " (needs root)";
    return why + ": " + result.err;
}

}  // namespace kit
