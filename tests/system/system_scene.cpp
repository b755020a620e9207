// SystemScene: the server as a child of the test, the box as a shell that is the
// first process of its own PID namespace, with /etc overlaid in its own mount
// namespace; everything in the box ends when that shell ends or is killed.
#include "system_scene.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "net_namespace.h"

namespace {

namespace fs = std::filesystem;

const int waitMs = 60000;

// Lays the settings file over /etc, starts the daemon without arguments (it
// then reads /etc/morvo.conf) and, once it has logged the answer to its first
// report, runs the runner given as the remaining arguments.
const char boxScript[] = R"(set -e
work=$1 daemon=$2; shift 2
mkdir -p "$work/ovl"
mount -t tmpfs tmpfs "$work/ovl"
mkdir "$work/ovl/upper" "$work/ovl/work"
cp "$work/settings" "$work/ovl/upper/morvo.conf"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/ovl/upper,workdir=$work/ovl/work" /etc
"$daemon" >"$work/daemon.log" 2>&1 </dev/null &
for _ in $(seq 300); do
  grep -q -e '^\[morvo\] next Update in' -e '^\[morvo\] Transfer not successful' "$work/daemon.log" && break
  kill -0 $! 2>/dev/null || break
  sleep 0.1
done
set +e
"$@"
)";

void spit(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Neither the daemon nor the viewer's HTTP client may go through a proxy.
std::vector<std::string> directEnvironment(const std::vector<std::string> &extra = {})
{
    std::vector<std::string> env = environment_without(
        {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"});
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

}  // namespace

SystemScene::SystemScene()
{
    std::string pattern = (fs::temp_directory_path() / "system-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

SystemScene::~SystemScene()
{
    box_.reset();
    server_.kill();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::string SystemScene::enter()
{
    std::string why = enter_private_network();
    if (why.empty())
        why = add_veth("eth0", SCENE_MAC, "10.77.0.1/24");
    if (why.empty() && !ViewerRunner::available())
        why = "needs private mount and PID namespaces (unshare) and overlay mounts";
    return why;
}

bool SystemScene::startServer(const std::string &groups)
{
    spit(dir_ + "/groups", groups);
    ChildOptions options;
    options.argv = {QUINTARA_SERVER_BINARY, "-l", "127.0.0.1:0", "-g", dir_ + "/groups", dir_ + "/stats.db"};
    options.env = directEnvironment();
    const std::string banner = "listening on http://127.0.0.1:";
    if (!server_.start(options) || !server_.wait_for_stdout(banner, waitMs))
        return false;
    if (!server_.wait_for_stdout("\n", waitMs))
        return false;
    port_ = std::atoi(server_.out().c_str() + server_.out().find(banner) + banner.size());
    return port_ > 0;
}

std::string SystemScene::serverAddress() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

std::string SystemScene::serverUrl() const
{
    return "http://" + serverAddress();
}

const std::string &SystemScene::serverErrors()
{
    server_.collect(200);
    return server_.err();
}

int SystemScene::runFleet(const std::vector<std::string> &fleetOptions, std::string *out)
{
    ChildOptions options;
    options.argv = {QUINTARA_FLEET_BINARY, "-s", serverAddress()};
    options.argv.insert(options.argv.end(), fleetOptions.begin(), fleetOptions.end());
    options.env = directEnvironment();
    ChildProcess fleet;
    if (!fleet.start(options))
        return -1;
    int status = fleet.wait_exit(waitMs);
    *out = fleet.out() + fleet.err();
    return status;
}

bool SystemScene::startBox(const std::string &settings, int storedGroup)
{
    spit(dir_ + "/box.sh", boxScript);
    spit(dir_ + "/settings", settings);
    spit(dir_ + "/host.conf", "i /extras/uptime/last_group_id " + std::to_string(storedGroup) + "\n");
    ChildOptions options;
    options.argv = {"unshare",
                    "--pid",
                    "--fork",
                    "--mount-proc",
                    "--kill-child",
                    "--propagation",
                    "private",
                    "/bin/bash",
                    dir_ + "/box.sh",
                    dir_,
                    DAEMON_BINARY,
                    VIEWER_RUNNER_PATH,
                    "--print",
                    "--script",
                    "-",
                    "--locale-dir",
                    CATALOGUE_DIR,
                    "--wait-limit",
                    "20",
                    VELTARI_PLUGIN_PATH};
    options.env = directEnvironment(
        {"QUINTARA_CONFIG=" + dir_ + "/host.conf", "QUINTARA_DEBUG=1", "LC_ALL=C.UTF-8", "LANGUAGE="});
    options.pipe_stdin = true;
    box_ = std::make_unique<ChildProcess>();
    return box_->start(options);
}

const ViewerOutput &SystemScene::play(const std::string &steps)
{
    // A short sleep of a number not used before marks the end: once its screen
    // shows up, the screens of the steps before it are complete.
    std::string mark = "sleep:" + std::to_string(++plays_);
    box_->write_stdin(steps + " " + mark + "\n");
    box_->wait_for_stdout("== after " + mark + " ==\n", waitMs);
    refresh();
    return viewer_;
}

const ViewerOutput &SystemScene::finish(const std::string &steps)
{
    box_->write_stdin(steps + "\n");
    viewer_.exitStatus = box_->wait_exit(waitMs);
    refresh();
    return viewer_;
}

void SystemScene::refresh()
{
    viewer_.out = box_->out();
    viewer_.err = box_->err();
    viewer_.screens.clear();
    parseScreens(viewer_);
}

std::string SystemScene::daemonLog() const
{
    return slurp(dir_ + "/daemon.log");
}
