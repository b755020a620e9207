// Child processes with captured output, in namespaces when asked.
#include "support/child_process.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/now_ms.h"
#include "support/proc_info.h"
#include "support/scratch_dir.h"
#include "support/wait_until.h"

extern char **environ;

namespace kit {

const std::vector<std::string> proxyVariables = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                                 "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

namespace {

// The pointers borrow from texts, which must outlive the result; the final null ends the list for
// exec.
std::vector<char *> cStrings(const std::vector<std::string> &texts)
{
    std::vector<char *> out;
    for (const std::string &text : texts)
        out.push_back(const_cast<char *>(text.c_str()));
    out.push_back(nullptr);
    return out;
}

std::string nameOf(const std::string &variable)
{
    // A variable without '=' gives npos here, so the whole text is its name.
    return variable.substr(0, variable.find('='));
}

// Inherited entries named in unsetEnv or set again in env are dropped, then env is appended.
// Inherited PATH plus "PATH=/x" leaves only "PATH=/x", at the end.
std::vector<std::string> environmentFor(const ChildOptions &options)
{
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        std::string name = nameOf(*entry);
        bool dropped = false;
        for (const std::string &unset : options.unsetEnv)
            dropped = dropped || unset == name;
        for (const std::string &set : options.env)
            dropped = dropped || nameOf(set) == name;
        if (!dropped)
            env.push_back(*entry);
    }
    env.insert(env.end(), options.env.begin(), options.env.end());
    return env;
}

// The file a process runs, "" when it is gone.
std::string programOf(pid_t pid)
{
    char path[4096];
    // readlink does not terminate the text, so its count is used. A process that has ended gives
    // an empty result.
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

int appendTo(const std::string &path)
{
    // O_CLOEXEC keeps this descriptor out of the child; only the dup2 copy on 1 crosses exec.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

}  // namespace

ChildProcess::ChildProcess() = default;

ChildProcess::ChildProcess(const ChildOptions &options)
{
    if (!start(options))
        throw std::runtime_error("cannot start " + (options.argv.empty() ? options.program : options.argv[0]));
}

ChildProcess::~ChildProcess()
{
    kill();
    for (int fd : {stdinFd, stdoutFd, stderrFd})
        if (fd >= 0)
            close(fd);
}

bool ChildProcess::start(const ChildOptions &options)
{
    if (options.argv.empty())
        return false;
    std::vector<std::string> argv = options.argv;
    std::string program = options.program.empty() ? argv[0] : options.program;
    // The command is wrapped by namespaceCommand. The overlay directory is a member, so it lives
    // as long as the child.
    if (options.namespaces.any()) {
        if (!options.namespaces.files.empty())
            overlayDir = std::make_unique<ScratchDir>();
        argv = namespaceCommand(options.namespaces, program, options.argv, overlayDir ? overlayDir->path() : "");
        program = argv[0];
    }

    // Every descriptor and text the child needs is made before fork: after it
    // only async-signal-safe calls are allowed, as other threads may run.
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    bool pipeOut = options.stdoutFile.empty() && !options.inheritOutput;
    bool pipeErr = !options.inheritOutput && !options.stderrToStdout;
    int outFile = options.stdoutFile.empty() ? -1 : appendTo(options.stdoutFile);
    int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Any failure skips fork; whatever was opened is closed below.
    bool ready = nullFd >= 0 && (options.stdoutFile.empty() || outFile >= 0) &&
                 (!options.pipeStdin || pipe2(in, O_CLOEXEC) == 0) && (!pipeOut || pipe2(out, O_CLOEXEC) == 0) &&
                 (!pipeErr || pipe2(err, O_CLOEXEC) == 0);
    // Argument and environment arrays are built here because allocating after fork is not
    // async-signal-safe.
    std::vector<char *> args = cStrings(argv);
    std::vector<std::string> envTexts = environmentFor(options);
    std::vector<char *> envp = cStrings(envTexts);

    const rlimit openFiles{rlim_t(options.maxOpenFiles), rlim_t(options.maxOpenFiles)};

    pid_t forked = ready ? fork() : -1;
    if (forked == 0) {
        if (options.maxOpenFiles > 0 && setrlimit(RLIMIT_NOFILE, &openFiles) != 0)
            _exit(127);
        // Every source descriptor is close-on-exec, and dup2 clears that flag on its copy, so only
        // 0, 1, 2 and passFds reach the program.
        dup2(options.pipeStdin ? in[0] : nullFd, 0);
        if (outFile >= 0)
            dup2(outFile, 1);
        else if (pipeOut)
            dup2(out[1], 1);
        // This runs after standard output is set up, so standard error follows it to the file, the
        // pipe or this process's own output.
        if (options.stderrToStdout)
            dup2(1, 2);
        else if (pipeErr)
            dup2(err[1], 2);
        for (auto [from, to] : options.passFds) {
            // dup2 onto the same number does nothing, and the descriptor would stay close-on-exec,
            // so the flag is cleared instead.
            if (from == to)
                fcntl(to, F_SETFD, 0);
            else
                dup2(from, to);
        }
        execvpe(program.c_str(), args.data(), envp.data());
        // Reached only when exec fails. _exit skips this process's atexit handlers and buffered
        // output in the copy.
        _exit(127);
    }
    // The parent closes the child's pipe ends; while a write end stayed open here, reads would
    // never see end of file.
    for (int fd : {in[0], out[1], err[1], outFile, nullFd})
        if (fd >= 0)
            close(fd);
    if (forked < 0) {
        for (int fd : {in[1], out[0], err[0]})
            if (fd >= 0)
                close(fd);
        return false;
    }
    child = forked;
    status = -1;
    stdinFd = in[1];
    stdoutFd = out[0];
    stderrFd = err[0];
    return true;
}

pid_t ChildProcess::innerPid(int timeoutMs)
{
    const std::string outer = programOf(child);
    pid_t found = -1;
    // This polls every 5 ms. It stops early with -1 when the child ends before any other program
    // runs under it.
    waitUntil(
        [&] {
            // Until it runs the command it is unshare(1), then the setup program.
            for (pid_t inner : childrenOf(child)) {
                std::string program = programOf(inner);
                if (!program.empty() && program != outer && program != KIT_NAMESPACE_SETUP) {
                    found = inner;
                    return true;
                }
            }
            return !running();
        },
        timeoutMs, 5);
    return found;
}

// Each call does one poll and reads at most 4096 bytes from each ready pipe. A read of 0 or an
// error closes that pipe and sets its field to -1.
void ChildProcess::pump(int timeoutMs)
{
    pollfd fds[2];
    nfds_t count = 0;
    for (int fd : {stdoutFd, stderrFd})
        if (fd >= 0)
            fds[count++] = {fd, POLLIN, 0};
    // With no pipes left, it sleeps, so callers' loops still wait out their time.
    if (count == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    // On a timeout or a poll error, nothing is read.
    if (poll(fds, count, timeoutMs) <= 0)
        return;
    for (nfds_t i = 0; i < count; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        bool isOut = fds[i].fd == stdoutFd;
        char buffer[4096];
        ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            (isOut ? outText : errText).append(buffer, size_t(got));
        } else {
            close(fds[i].fd);
            (isOut ? stdoutFd : stderrFd) = -1;
        }
    }
}

void ChildProcess::collect(int timeoutMs)
{
    long long deadline = nowMs() + timeoutMs;
    // This runs until the deadline even after both pipes close, because pump then sleeps.
    for (long long now = nowMs(); now < deadline; now = nowMs())
        pump(int(deadline - now));
}

bool ChildProcess::waitForStdout(const std::string &needle, int timeoutMs)
{
    long long deadline = nowMs() + timeoutMs;
    while (outText.find(needle) == std::string::npos) {
        if (nowMs() >= deadline)
            return false;
        pump(20);
    }
    return true;
}

void ChildProcess::reap(int waitStatus)
{
    // A signal gives 128 + its number: SIGTERM, 15, gives 143.
    status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    child = -1;
}

bool ChildProcess::running()
{
    if (child <= 0)
        return false;
    int waitStatus;
    // WNOHANG makes waitpid return 0 while the child runs.
    if (waitpid(child, &waitStatus, WNOHANG) == child) {
        reap(waitStatus);
        return false;
    }
    return true;
}

int ChildProcess::waitExit(int timeoutMs)
{
    long long deadline = nowMs() + timeoutMs;
    while (running()) {
        if (nowMs() >= deadline)
            return -1;
        pump(20);
    }
    // Take what is still in the pipes, without waiting for writers that may
    // have inherited them.
    long long drain = nowMs() + 500;
    // Draining is capped at 500 ms, after the exit status is already known.
    while ((stdoutFd >= 0 || stderrFd >= 0) && nowMs() < drain)
        pump(20);
    return status;
}

void ChildProcess::writeStdin(const std::string &text)
{
    // Partial writes are continued. The loop stops at the first write that returns 0 or fails.
    for (size_t written = 0; stdinFd >= 0 && written < text.size();) {
        ssize_t n = write(stdinFd, text.data() + written, text.size() - written);
        if (n <= 0)
            return;
        written += size_t(n);
    }
}

void ChildProcess::closeStdin()
{
    if (stdinFd >= 0)
        close(stdinFd);
    stdinFd = -1;
}

int ChildProcess::stop(int signal, int timeoutMs)
{
    if (child > 0)
        ::kill(child, signal);
    // When the child outlives timeoutMs, kill() reaps it and status holds how SIGKILL ended it.
    int ended = waitExit(timeoutMs);
    if (ended < 0) {
        kill();
        ended = status;
    }
    return ended;
}

void ChildProcess::kill()
{
    if (child <= 0)
        return;
    ::kill(child, SIGKILL);
    int waitStatus;
    // This wait blocks, which is fine because SIGKILL cannot be caught.
    if (waitpid(child, &waitStatus, 0) == child)
        reap(waitStatus);
    child = -1;
}

CommandResult runCommand(const ChildOptions &options, int timeoutMs)
{
    ChildProcess process;
    CommandResult result;
    if (!process.start(options))
        return result;
    result.status = process.waitExit(timeoutMs);
    // This kills a child that overran timeoutMs; result.status stays -1 then.
    process.kill();
    result.out = process.out();
    result.err = process.err();
    return result;
}

CommandResult runCommand(const std::vector<std::string> &argv, int timeoutMs)
{
    ChildOptions options;
    options.argv = argv;
    return runCommand(options, timeoutMs);
}

std::string setDescriptorLimit(pid_t pid, long limit)
{
    rlimit value{rlim_t(limit), rlim_t(limit)};
    if (prlimit(pid, RLIMIT_NOFILE, &value, nullptr) != 0)
        return std::string("prlimit: ") + std::strerror(errno);
    return "";
}

std::string programPath(const std::string &name)
{
    // The name goes in as $0, not into the script text, so the shell does not parse it as code.
    CommandResult found = runCommand({"sh", "-c", "command -v \"$0\"", name});
    std::string path = found.status == 0 ? found.out : "";
    // command -v ends its output with a newline, which is stripped here.
    while (!path.empty() && path.back() == '\n')
        path.pop_back();
    return path;
}

bool installed(const std::string &name)
{
    return !programPath(name).empty();
}

}  // namespace kit
