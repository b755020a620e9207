// ServerProcess: the statistics server quintara-server as a child process on
// a loopback port of the kernel's choice, for tests, benchmarks and the demo.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace kit {

// The command for quintara-server at binary: quiet (refusals are not logged,
// so a flood of them cannot fill an error pipe nobody reads), listening on a
// loopback port of the kernel's choice unless the options have a -l of their
// own, over database, with options before it.
ChildOptions quietServerCommand(const std::string &binary, const std::string &database,
                                const std::vector<std::string> &options = {});

// The options the operator's own tools (the fleet simulator, the benchmarks,
// the demo) give the server, as they play many boxes from this host and
// advance uptimes faster than the clock: no per-address limit for 127.0.0.1,
// and uptimes that may run up to a year ahead of the time that passed.
std::vector<std::string> fleetServerOptions();

class ServerProcess {
public:
    // Starts options.argv (whose options should make the server listen on
    // port 0) and waits for its first line, "listening on http://HOST:PORT";
    // throws std::runtime_error when it does not come within timeoutMs.
    explicit ServerProcess(const ChildOptions &options, int timeoutMs = 10000);
    ~ServerProcess() = default;  // SIGKILL if it still runs

    const std::string &banner() const { return firstLine; }  // that first line
    const std::string &host() const { return listenHost; }   // "127.0.0.1"
    int port() const { return listenPort; }
    std::string address() const;  // "127.0.0.1:PORT"
    std::string url() const { return "http://" + address(); }
    // The port of the metrics listener, from the line "metrics on
    // http://HOST:PORT/metrics" that follows the first when the server was
    // given --metrics-listen; -1 when that line does not come within timeoutMs.
    int metricsPort(int timeoutMs = 10000);
    pid_t pid() const { return process.pid(); }

    // The port of the listener whose line on standard output is
    // "listening on SCHEME://HOST:PORT" and then `suffix` ("" or
    // " (PROXY protocol)"), the index-th such line; -1 when none comes.
    int listenerPort(const std::string &scheme, int index = 0, const std::string &suffix = "");
    // Sends the signal without waiting (SIGHUP, say).
    void signal(int number);
    // Sends the signal and waits: the exit status, or 128 + the signal number.
    int stop(int signal);
    // Peak resident memory in KiB (VmHWM); 0 when it cannot be read.
    long peakRssKib() const;
    // What it wrote to standard error so far.
    const std::string &errors();

private:
    ChildProcess process;
    std::string firstLine;
    std::string listenHost;
    int listenPort = 0;
};

}  // namespace kit
