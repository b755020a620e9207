// ChildProcess: a program run as a child of the test, with its output
// captured (or sent to files), optionally in namespaces of its own; and
// runCommand, the same to its end.
#pragma once

#include <csignal>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "support/namespaces.h"

namespace kit {

class ScratchDir;

struct ChildOptions {
    std::vector<std::string> argv;      // argv[0] is looked up in PATH unless program is set
    std::string program;                // the file run, when it is not argv[0]
    std::vector<std::string> env;       // "NAME=value", over this process's environment
    std::vector<std::string> unsetEnv;  // names left out of this process's environment
    bool pipeStdin = false;             // standard input from writeStdin(), else /dev/null
    std::string stdoutFile;             // standard output appended to this file instead of a pipe
    bool stderrToStdout = false;        // standard error goes where standard output goes
    bool inheritOutput = false;         // output without a file goes to this process's own
    long maxOpenFiles = 0;              // the child's descriptor limit (soft and hard) when > 0, else this process's
    // More descriptors the child keeps: {this process's descriptor, its number
    // in the child}, such as the pipes of a browser's debugging protocol.
    std::vector<std::pair<int, int>> passFds;
    Namespaces namespaces;  // none unless set
};

// The variables that send HTTP through a proxy: unset them for programs
// that must reach a loopback server directly.
extern const std::vector<std::string> proxyVariables;

class ChildProcess {
public:
    ChildProcess();
    // Starts at once; throws std::runtime_error when the program cannot start.
    explicit ChildProcess(const ChildOptions &options);
    ~ChildProcess();  // kills a child that still runs
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool start(const ChildOptions &options);
    pid_t pid() const { return child; }  // -1 once it has ended
    // With a PID namespace: the namespace's first process as this process sees
    // it (the child itself is unshare(1)), once it runs the command, that is
    // once the namespaces are set up; -1 when there is none by timeoutMs.
    pid_t innerPid(int timeoutMs = 5000);

    bool running();
    // Reads output until standard output holds needle; false after timeoutMs.
    bool waitForStdout(const std::string &needle, int timeoutMs);
    // Reads output until the child ends. Returns its exit status, 128 + the
    // signal number when a signal ended it, or -1 when it still runs.
    int waitExit(int timeoutMs);
    // Reads whatever output arrives within timeoutMs.
    void collect(int timeoutMs);
    void writeStdin(const std::string &text);
    void closeStdin();
    // Sends the signal and waits for the end (SIGKILL after timeoutMs); the
    // exit status as waitExit gives it.
    int stop(int signal = SIGTERM, int timeoutMs = 10000);
    void kill();

    const std::string &out() const { return outText; }
    const std::string &err() const { return errText; }

private:
    void pump(int timeoutMs);
    void reap(int status);

    std::unique_ptr<ScratchDir> overlayDir;  // where the namespaces' overlays are mounted
    pid_t child = -1;
    int status = -1;
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    std::string outText;
    std::string errText;
};

struct CommandResult {
    int status = -1;  // as ChildProcess::waitExit gives it; -1 when it ran too long and was killed
    std::string out;
    std::string err;
};

// Runs a command to its end, at most timeoutMs.
CommandResult runCommand(const ChildOptions &options, int timeoutMs = 10000);
CommandResult runCommand(const std::vector<std::string> &argv, int timeoutMs = 10000);

// Sets a running process's descriptor limit, soft and hard, with prlimit(2),
// as when the descriptors it may have run out beneath it. Empty text on
// success, else why not.
std::string setDescriptorLimit(pid_t pid, long limit);

// Where the shell finds the program in PATH ("command -v"); "" when it is missing.
std::string programPath(const std::string &name);
// Whether the shell finds the program in PATH.
bool installed(const std::string &name);

}  // namespace kit
