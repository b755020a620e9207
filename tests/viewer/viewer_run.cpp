// ViewerRunner: the runner in private namespaces, its screens parsed back.
#include "viewer_run.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;

// Lays the test's settings files over /etc and /var (a whiteout hides a file the
// machine may have), then runs the command as a child of the namespace's first
// process.
const char setupScript[] = R"(set -e
work=$1; shift
mkdir -p "$work/ovl"
mount -t tmpfs tmpfs "$work/ovl"
mkdir -p "$work/ovl/etc-up" "$work/ovl/etc-work" "$work/ovl/var-up/etc" "$work/ovl/var-work"
if [ -f "$work/etc-settings" ]; then cp "$work/etc-settings" "$work/ovl/etc-up/morvo.conf"
elif [ -e /etc/morvo.conf ]; then mknod "$work/ovl/etc-up/morvo.conf" c 0 0; fi
if [ -f "$work/var-settings" ]; then cp "$work/var-settings" "$work/ovl/var-up/etc/morvo.conf"
elif [ -e /var/etc/morvo.conf ]; then mknod "$work/ovl/var-up/etc/morvo.conf" c 0 0; fi
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/ovl/etc-up,workdir=$work/ovl/etc-work" /etc
mount -t overlay overlay -o "lowerdir=/var,upperdir=$work/ovl/var-up,workdir=$work/ovl/var-work" /var
if [ "$VIEWER_TEST_NET" = 1 ]; then ip link set lo up; fi
if [ "$VIEWER_TEST_DAEMON" = 1 ]; then (exec -a morvo sleep 30) & fi
set +e
"$@"
status=$?
exit $status
)";

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void spit(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Runs argv with env, standard output and error into files; kills it after limit.
int runProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &outPath,
               const std::string &errPath, int limitSeconds)
{
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        FILE *out = std::freopen(outPath.c_str(), "w", stdout);
        FILE *err = std::freopen(errPath.c_str(), "w", stderr);
        if (!out || !err)
            _exit(127);
        std::vector<char *> args, vars;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string &v : env)
            vars.push_back(const_cast<char *>(v.c_str()));
        vars.push_back(nullptr);
        execve(args[0], args.data(), vars.data());
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> environmentWith(const std::vector<std::string> &overrides)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string var = *e;
        bool replaced = false;
        for (const std::string &o : overrides)
            if (var.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0)
                replaced = true;
        if (!replaced)
            env.push_back(var);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

std::string unescape(const std::string &quoted)
{
    std::string text;
    for (size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 1 < quoted.size()) {
            char c = quoted[++i];
            text += c == 'n' ? '\n' : c;
        } else {
            text += quoted[i];
        }
    }
    return text;
}

// "<source> x,y wxh #fg/#bg \"text\""
ScreenText parseLine(const std::string &line)
{
    ScreenText t;
    std::istringstream in(line);
    std::string place, size, colours;
    in >> t.source >> place >> size >> colours;
    std::sscanf(place.c_str(), "%d,%d", &t.x, &t.y);
    std::sscanf(size.c_str(), "%dx%d", &t.width, &t.height);
    size_t open = line.find('"');
    if (open != std::string::npos && line.size() >= open + 2)
        t.text = unescape(line.substr(open + 1, line.size() - open - 2));
    return t;
}

}  // namespace

void parseScreens(ViewerOutput &output)
{
    std::istringstream in(output.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 3, "== ") == 0 && line.size() > 6) {
            output.screens.push_back({line.substr(3, line.size() - 6), {}});
        } else if (!output.screens.empty()) {
            output.screens.back().second.push_back(parseLine(line));
        }
    }
}

const std::vector<ScreenText> &ViewerOutput::screen(const std::string &label) const
{
    static const std::vector<ScreenText> none;
    for (auto at = screens.rbegin(); at != screens.rend(); ++at)
        if (at->first == label)
            return at->second;
    return none;
}

const std::vector<ScreenText> &ViewerOutput::last() const
{
    static const std::vector<ScreenText> none;
    for (auto at = screens.rbegin(); at != screens.rend(); ++at)
        if (!at->second.empty())
            return at->second;
    return none;
}

std::vector<std::string> textsOf(const std::vector<ScreenText> &screen, const std::string &source)
{
    std::vector<std::string> texts;
    for (const ScreenText &t : screen)
        if (t.source == source)
            texts.push_back(t.text);
    return texts;
}

std::string textOf(const std::vector<ScreenText> &screen, const std::string &source)
{
    std::vector<std::string> texts = textsOf(screen, source);
    return texts.empty() ? std::string() : texts.front();
}

ViewerRunner::ViewerRunner()
{
    // Under the build tree: the namespaces overlay /var, where a temporary
    // directory might otherwise lie.
    fs::create_directories(SCRATCH_BASE);
    std::string pattern = (fs::path(SCRATCH_BASE) / "run-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    config = dir + "/host.conf";
    spit(dir + "/setup.sh", setupScript);
}

ViewerRunner::~ViewerRunner()
{
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

bool ViewerRunner::available()
{
    static const bool usable = [] {
        ViewerRunner probe;
        std::vector<std::string> argv = {
            "/usr/bin/unshare", "--mount",       "--pid",   "--fork",    "--mount-proc",
            "--kill-child",     "--propagation", "private", "/bin/bash", probe.dir + "/setup.sh",
            probe.dir,          "/bin/true"};
        return runProcess(argv, environmentWith({}), probe.dir + "/out", probe.dir + "/err", 30) == 0;
    }();
    return usable;
}

ViewerOutput ViewerRunner::run(const ViewerRun &request) const
{
    std::error_code ignored;
    fs::remove(dir + "/etc-settings", ignored);
    fs::remove(dir + "/var-settings", ignored);
    if (request.etcSettings)
        spit(dir + "/etc-settings", *request.etcSettings);
    if (request.varSettings)
        spit(dir + "/var-settings", *request.varSettings);

    std::vector<std::string> argv = {"/usr/bin/unshare", "--mount",      "--pid",         "--fork",
                                     "--mount-proc",     "--kill-child", "--propagation", "private"};
    if (request.privateNetwork)
        argv.push_back("--net");
    argv.push_back("/bin/bash");
    argv.insert(argv.end(), {dir + "/setup.sh", dir, VIEWER_RUNNER_PATH, "--print", "--locale-dir", CATALOGUE_DIR,
                             "--wait-limit", "20", "--keys", request.keys, VELTARI_PLUGIN_PATH});
    std::vector<std::string> env = environmentWith({
        "QUINTARA_CONFIG=" + config,
        "QUINTARA_DEBUG=1",
        "LC_ALL=C.UTF-8",
        "LANGUAGE=" + request.language,
        std::string("VIEWER_TEST_NET=") + (request.privateNetwork ? "1" : "0"),
        std::string("VIEWER_TEST_DAEMON=") + (request.daemonRunning ? "1" : "0"),
    });

    ViewerOutput output;
    output.exitStatus = runProcess(argv, env, dir + "/out", dir + "/err", 90);
    output.out = slurp(dir + "/out");
    output.err = slurp(dir + "/err");
    parseScreens(output);
    return output;
}
