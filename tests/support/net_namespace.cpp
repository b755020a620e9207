// Private networks with unshare(2) and ip(8).
#include "support/net_namespace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/child_process.h"

namespace kit {

namespace {

// Runs ip(8) with the given arguments. Returns empty on status 0; otherwise returns the whole
// command, its status and its stderr, as in "ip link set lo up failed (N): ...".
std::string ip(const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {"ip"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    CommandResult result = runCommand(argv);
    if (result.status == 0)
        return "";
    std::string command;
    for (const std::string &a : argv)
        command += a + " ";
    return command + "failed (" + std::to_string(result.status) + "): " + result.err;
}

// Writes a file of /proc in one write, as the kernel wants it.
bool writeProcFile(const char *path, const std::string &text)
{
    // O_CLOEXEC keeps this descriptor out of the programs started later.
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Success only when the whole text went out in that single write call.
    bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return written;
}

// Maps this process's user and group to root in the user namespace it has
// just entered, so that the programs it starts keep their capabilities there.
bool becomeRoot(uid_t uid, gid_t gid)
{
    // The kernel needs setgroups denied before an unprivileged process may write gid_map. "0 UID
    // 1" maps the one id UID outside to 0 inside. The chain stops at the first failed write, so
    // errno is still that call's error when the caller reports it.
    return writeProcFile("/proc/self/setgroups", "deny") &&
           writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace

std::string enterPrivateNetwork()
{
    // The ids are read before unshare, because inside a new user namespace that has no map they no
    // longer show the outer ids.
    uid_t uid = geteuid();
    gid_t gid = getegid();
    // A plain network namespace is tried first, which needs privilege. Only a non-root process
    // then falls back to making a user namespace and a network namespace together.
    if (unshare(CLONE_NEWNET) != 0) {
        if (uid == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return std::string("cannot make a network namespace (needs root or user namespaces): ") +
                   std::strerror(errno);
        // Without the map, the ip commands run next would lack the capabilities to change the
        // network.
        if (!becomeRoot(uid, gid))
            return std::string("cannot become root in a user namespace: ") + std::strerror(errno);
    }
    return bringUpLoopback();
}

std::string enterPrivateNetwork(const std::string &eth0Mac, const std::string &eth0Ipv4)
{
    std::string why = enterPrivateNetwork();
    // The veth is added only after the namespace and loopback succeeded, so the first failure is
    // the one reported.
    if (why.empty())
        why = addVeth("eth0", eth0Mac, eth0Ipv4);
    return why;
}

std::string inPrivateNetwork(const std::function<std::string(std::string *why)> &work, std::string *why)
{
    // The child writes work's text, or why it could not run with exitCannot.
    const int exitCannot = 77;
    int result[2];
    if (pipe2(result, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    pid_t child = fork();
    // A forked child has one thread, so it can enter a namespace even when this process has
    // several.
    if (child == 0) {
        close(result[0]);
        std::string cannot = enterPrivateNetwork();
        std::string text;
        // cannot holds either the setup failure or the why that work set. Either way it replaces
        // work's text and turns the exit status into exitCannot.
        if (cannot.empty())
            text = work(&cannot);
        if (!cannot.empty())
            text = cannot;
        (void)!write(result[1], text.data(), text.size());
        // _exit skips atexit handlers and the stdio buffers the child copied from its parent.
        _exit(cannot.empty() ? 0 : exitCannot);
    }
    // The write end is closed here so that read sees end of file once the child exits. It is
    // closed before the fork check so that both ends are closed on that path too.
    close(result[1]);
    if (child < 0) {
        close(result[0]);
        throw std::runtime_error(std::string("cannot fork: ") + std::strerror(errno));
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(result[0]);
    int status = 0;
    // Any death by signal, or any exit status other than 0 or exitCannot, throws. The exception
    // carries whatever text already arrived.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != exitCannot))
        throw std::runtime_error("the child in a private network ended abnormally: " + text);
    if (WEXITSTATUS(status) == exitCannot) {
        *why = text;
        return "";
    }
    // On success *why is cleared, so a why left over from an earlier call cannot remain.
    why->clear();
    return text;
}

std::string bringUpLoopback()
{
    return ip({"link", "set", "lo", "up"});
}

std::string addVeth(const std::string &name, const std::string &mac, const std::string &ipv4Cidr)
{
    // Each step runs only if the previous one succeeded, and the first failing step's message is
    // returned. The peer is named NAME-peer, for example "eth0-peer", stays in this namespace and
    // is never brought up.
    std::string why = ip({"link", "add", name, "type", "veth", "peer", "name", name + "-peer"});
    if (why.empty())
        why = ip({"link", "set", name, "address", mac});
    if (why.empty() && !ipv4Cidr.empty())
        why = ip({"addr", "add", ipv4Cidr, "dev", name});
    if (why.empty())
        why = ip({"link", "set", name, "up"});
    return why;
}

}  // namespace kit
