// Starting quintara-server and reading the address it listens on.
#include "support/server_process.h"

#include <algorithm>
#include <csignal>

#include <stdexcept>

#include "support/proc_info.h"

namespace kit {

ChildOptions quietServerCommand(const std::string &binary, const std::string &database,
                                const std::vector<std::string> &options)
{
    ChildOptions command;
    command.argv = {binary, "-q"};
    // A free loopback port, unless the options say where to listen (each -l adds a listener).
    bool listens = std::any_of(options.begin(), options.end(), [](const std::string &option) {
        // Matches "-l" as its own argument and any argument beginning with "--listen", including
        // "--listen=..." forms.
        return option == "-l" || option.rfind("--listen", 0) == 0;
    });
    if (!listens)
        command.argv.insert(command.argv.end(), {"-l", "127.0.0.1:0"});
    command.argv.insert(command.argv.end(), options.begin(), options.end());
    // The database path always comes last, after both the added listener and the caller's options.
    command.argv.push_back(database);
    return command;
}

std::vector<std::string> fleetServerOptions()
{
    // 31557600 seconds is 365.25 days, the year of slack for uptimes.
    return {"--exempt-address", "127.0.0.1", "--uptime-slack-s", "31557600"};
}

ServerProcess::ServerProcess(const ChildOptions &options, int timeoutMs)
{
    const std::string prefix = "listening on http://";
    if (!process.start(options))
        throw std::runtime_error("cannot start " + options.argv.at(0));
    // Waits for the first complete line; on timeout the child is killed so it does not outlive the
    // failed constructor.
    if (!process.waitForStdout("\n", timeoutMs)) {
        process.kill();
        throw std::runtime_error("the server did not start: " + process.out() + process.err());
    }
    firstLine = process.out().substr(0, process.out().find('\n'));
    size_t colon = firstLine.rfind(':');
    if (firstLine.compare(0, prefix.size(), prefix) != 0 || colon == std::string::npos || colon < prefix.size()) {
        process.kill();
        throw std::runtime_error("the server did not start: '" + firstLine + "'" + process.err());
    }
    listenHost = firstLine.substr(prefix.size(), colon - prefix.size());
    // Brackets around an IPv6 host are stripped here and put back by address().
    if (listenHost.size() >= 2 && listenHost.front() == '[')
        listenHost = listenHost.substr(1, listenHost.size() - 2);
    listenPort = std::stoi(firstLine.substr(colon + 1));
}

std::string ServerProcess::address() const
{
    // A host containing ':' is bracketed again: host "::1", port 4321 gives "[::1]:4321".
    bool ipv6 = listenHost.find(':') != std::string::npos;
    return (ipv6 ? "[" + listenHost + "]" : listenHost) + ":" + std::to_string(listenPort);
}

int ServerProcess::listenerPort(const std::string &scheme, int index, const std::string &suffix)
{
    const std::string prefix = "listening on " + scheme + "://";
    // Scans what has been read so far, then collects for another 500 ms and scans once more before
    // giving up with -1.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int seen = 0;
        const std::string &out = process.out();
        for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = out.substr(start, end - start);
            // A line counts only with the scheme prefix and the exact suffix; the no-space check
            // on the rest keeps a " (PROXY protocol)" line from matching when suffix is "".
            if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < suffix.size() ||
                line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            std::string address = line.substr(0, line.size() - suffix.size());
            // seen is incremented only for lines that passed every check, so index 1 returns the
            // second matching listener.
            if (address.find(' ', prefix.size()) != std::string::npos || seen++ != index)
                continue;
            return std::stoi(address.substr(address.rfind(':') + 1));
        }
        process.collect(500);  // the lines after the first may come a moment later
    }
    return -1;
}

void ServerProcess::signal(int number)
{
    // The pid check keeps kill() from getting 0 or -1, which would signal the process group or
    // every process instead of the server.
    if (process.pid() > 0)
        ::kill(process.pid(), number);
}

int ServerProcess::metricsPort(int timeoutMs)
{
    // The leading newline anchors the match to the start of a line after the banner.
    const std::string prefix = "\nmetrics on http://";
    const std::string suffix = "/metrics\n";
    if (!process.waitForStdout(suffix, timeoutMs))
        return -1;
    const std::string &out = process.out();
    size_t start = out.find(prefix);
    size_t end = out.find(suffix, start == std::string::npos ? 0 : start);
    if (start == std::string::npos || end == std::string::npos)
        return -1;
    size_t colon = out.rfind(':', end);
    if (colon == std::string::npos || colon < start + prefix.size())
        return -1;
    return std::stoi(out.substr(colon + 1, end - colon - 1));
}

int ServerProcess::stop(int signal)
{
    return process.stop(signal);
}

long ServerProcess::peakRssKib() const
{
    // Without a running child there is no status file to read, so 0 is returned.
    return process.pid() > 0 ? procStatusValue(process.pid(), "VmHWM") : 0;
}

const std::string &ServerProcess::errors()
{
    // Collects for 100 ms first so error output written just before the call is included.
    process.collect(100);
    return process.err();
}

}  // namespace kit
