// veltari-runner: the stand-in GUI host as a program. Loads a plug-in with dlopen,
// calls its plugin_exec and exits with its result, feeding it key presses from a
// script and printing what is on the screen after each step.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <libintl.h>
#include <string>
#include <unistd.h>

#include "host/ehttp.h"
#include "host/emainloop.h"
#include "host/ercinput.h"
#include "host/eskin.h"
#include "host/gcanvas.h"
#include "host/plugin.h"
#include "runner_script.h"

namespace {

// Also used by the option parser's value lambda, for an unreadable script, an unknown step and a
// plug-in that fails to load.
const int exitUsage = 2;
const int exitScriptEnded = 125;  // the script ran out while the plug-in still ran

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: veltari-runner [options] PLUGIN.so\n"
                 "  --keys \"STEPS\"        run these blank-separated steps\n"
                 "  --script FILE         run the steps in FILE ('#' starts a comment); - reads them\n"
                 "                        from standard input as they are typed\n"
                 "  --print               print the screen's texts at the start and after every step\n"
                 "  --print-all           the same with filled areas, frames and alignment\n"
                 "  --locale-dir DIR      where the message catalogues are (default %s)\n"
                 "  --text-domain NAME    the default text domain (default veltari)\n"
                 "  --skin NAME=NUMBER    set an integer of the skin, e.g. fontsize=24\n"
                 "  --wait-limit SECONDS  longest time one wait step runs (default 60)\n"
                 "steps: red green yellow blue up down left right ok cancel help backspace\n"
                 "       text:CHARS (type into the focused input)  wait (until no transfer is pending)\n"
                 "       sleep:MS (run the main loop)  print (print the screen now)\n"
                 "The exit status is the plug-in's result; %d means the steps ran out while the\n"
                 "plug-in still ran, %d a usage or loading error.\n",
                 QUINTARA_LOCALEDIR, exitScriptEnded, exitUsage);
}

// The monotonic clock, so a change of the wall clock cannot stretch or cut short a wait step.
long long nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Plays the steps from the main loop, one per timer shot, so that a step that
// opens a modal box lets the following steps reach that box.
class ScriptPlayer {
public:
    // The limit is multiplied as long long so that a large number of seconds cannot overflow an
    // int.
    ScriptPlayer(bool print, bool printAll, int waitLimitSeconds)
        : printing(print || printAll),
          printShapes(printAll),
          waitLimitMs(waitLimitSeconds * 1000LL)
    {
        // Each shot calls next(), which runs at most one step and schedules the following shot.
        timer.timeout.connect([this] { next(); });
    }

    // If the timer is already running, its pending shot or a sleep in progress picks up the new
    // steps; only an idle timer is restarted.
    void add(const std::vector<std::string> &more)
    {
        steps.insert(steps.end(), more.begin(), more.end());
        if (!timer.isActive())
            timer.start(0);
    }
    // Restarts an idle timer so that next() sees the empty queue and ends the run.
    void endOfInput()
    {
        inputEnded = true;
        if (!timer.isActive())
            timer.start(0);
    }
    void start() { timer.start(0); }
    void stop() { timer.stop(); }
    // Prints the screen left by the last step once, as "after <step>", then forgets it so it is
    // not printed again.
    void printPending()
    {
        if (!unprinted.empty())
            print("after " + unprinted);
        unprinted.clear();
    }
    size_t stepsLeft() const { return steps.size(); }
    // Redraws first, so the dump shows the widgets as they are now; the flush lets a reader on a
    // pipe see it before the next step runs.
    void print(const std::string &label)
    {
        if (!printing)
            return;
        gCanvas::screen().redraw();
        std::string shown = printShapes ? gCanvas::screen().dump() : gCanvas::screen().dumpTexts();
        std::printf("== %s ==\n%s", label.c_str(), shown.c_str());
        std::fflush(stdout);
    }

private:
    void next()
    {
        if (!started) {
            started = true;
            print("start");
        }
        printPending();
        // _Exit skips destructors and does not flush stdio, so stdout is flushed just before.
        if (steps.empty()) {
            if (inputEnded) {
                std::fprintf(stderr, "veltari-runner: the steps ran out while the plug-in still runs\n");
                std::fflush(stdout);
                std::_Exit(exitScriptEnded);
            }
            return;  // more input will restart the timer
        }
        const std::string step = steps.front();
        // While transfers are pending, a wait step polls every 10 ms, timing from its first poll;
        // once the limit passes, for example 60000 ms, it reports and is consumed anyway. With a
        // limit of 0 it gives up at once.
        if (step == "wait" && eHTTPConnection::pendingTransfers() > 0) {
            if (waitStarted == 0)
                waitStarted = nowMs();
            if (nowMs() - waitStarted < waitLimitMs) {
                timer.start(10);
                return;
            }
            std::fprintf(stderr, "veltari-runner: wait gave up with %d transfer(s) pending\n",
                         eHTTPConnection::pendingTransfers());
        }
        // Reset so the next wait step starts its own clock.
        waitStarted = 0;
        steps.pop_front();
        // "sleep:250" lets the main loop run for 250 ms before the next step; text that is not a
        // number gives atoi's 0. The screen is printed on that later shot.
        if (step.compare(0, 6, "sleep:") == 0) {
            timer.start(std::atoi(step.c_str() + 6));
            unprinted = step;
            return;
        }
        // The next shot comes before the step runs, since the step may run a nested
        // loop; that shot also prints this step's screen, once the loop has settled
        // (a box closed by this step is hidden by then).
        timer.start(0);
        unprinted = step;
        perform(step);
    }

    // wait and print do nothing here; their screen is printed by the next shot through unprinted.
    // Steps typed on standard input were never checked, so an unknown name reaches pressKey and is
    // reported when it returns false.
    void perform(const std::string &step)
    {
        bool delivered = true;
        if (step == "wait" || step == "print")
            ;
        else if (step == "backspace")
            delivered = eRCInput::typeText(eString(1, '\b'));
        else if (step.compare(0, 5, "text:") == 0)
            delivered = eRCInput::typeText(step.substr(5));
        else
            delivered = eRCInput::pressKey(step);
        if (!delivered)
            std::fprintf(stderr, "veltari-runner: no window took the step %s\n", step.c_str());
    }

    // Bound to the application's main loop, so shots also fire inside the nested loops a modal
    // window runs.
    eTimer timer{eApp};
    std::deque<std::string> steps;
    std::string unprinted;
    bool inputEnded = false;
    bool started = false;
    bool printing;
    bool printShapes;
    long long waitLimitMs;
    long long waitStarted = 0;
};

// Reads steps from standard input as they arrive.
class TypedSteps {
public:
    // Watches descriptor 0 for readability from the main loop.
    explicit TypedSteps(ScriptPlayer &target) : player(target), watch(eApp, 0, eSocketNotifier::Read)
    {
        watch.activated.connect([this](int) { readSome(); });
    }

private:
    // Hands over only complete lines and keeps the rest: "up\ndo" gives the step up now and keeps
    // "do". On end of input or a read error, the kept part is handed over and the input is marked
    // ended.
    void readSome()
    {
        char buffer[512];
        ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got <= 0) {
            watch.stop();
            player.add(runner::splitSteps(pending));
            player.endOfInput();
            return;
        }
        pending.append(buffer, size_t(got));
        size_t lineEnd = pending.rfind('\n');
        if (lineEnd != std::string::npos) {
            player.add(runner::splitSteps(pending.substr(0, lineEnd + 1)));
            pending.erase(0, lineEnd + 1);
        }
    }
    ScriptPlayer &player;
    eSocketNotifier watch;
    std::string pending;
};

// The first unknown step rejects the whole list; this only covers --keys and a script file.
bool checkSteps(const std::vector<std::string> &steps)
{
    for (const std::string &step : steps)
        if (!runner::isKnownStep(step)) {
            std::fprintf(stderr, "veltari-runner: unknown step \"%s\"\n", step.c_str());
            return false;
        }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string keys, scriptFile, localeDir = QUINTARA_LOCALEDIR, domain = "veltari", plugin;
    bool print = false, printAll = false, haveScript = false;
    int waitLimit = 60;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument; if there is none, the program exits with the usage status.
        auto value = [&](const char *option) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "veltari-runner: %s needs a value\n", option);
                std::exit(exitUsage);
            }
            return argv[++i];
        };
        if (arg == "--keys") {
            // Repeated --keys add up, each ending in a newline so neighbouring ones do not merge.
            keys += value("--keys") + "\n";
            haveScript = true;
        } else if (arg == "--script") {
            // A later --script replaces an earlier one.
            scriptFile = value("--script");
            haveScript = true;
        } else if (arg == "--print") {
            print = true;
        } else if (arg == "--print-all") {
            printAll = true;
        } else if (arg == "--locale-dir") {
            localeDir = value("--locale-dir");
        } else if (arg == "--text-domain") {
            domain = value("--text-domain");
        } else if (arg == "--skin") {
            std::string setting = value("--skin");
            size_t eq = setting.find('=');
            char *end = nullptr;
            long number = eq == std::string::npos ? 0 : std::strtol(setting.c_str() + eq + 1, &end, 10);
            // Rejects a missing '=', an empty name, an empty number or trailing text:
            // "fontsize=24" sets 24, while "fontsize=24px" and "=5" fail.
            if (eq == std::string::npos || eq == 0 || !end || *end || end == setting.c_str() + eq + 1) {
                std::fprintf(stderr, "veltari-runner: --skin wants NAME=NUMBER\n");
                return exitUsage;
            }
            eSkin::getActive()->setValue(setting.substr(0, eq), int(number));
        } else if (arg == "--wait-limit") {
            // atoi gives 0 for a non-number, so wait steps then give up at once.
            waitLimit = std::atoi(value("--wait-limit").c_str());
        } else if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "veltari-runner: unknown option %s\n", arg.c_str());
            usage(stderr);
            return exitUsage;
        } else if (plugin.empty()) {
            plugin = arg;
        } else {
            usage(stderr);
            return exitUsage;
        }
    }
    if (plugin.empty()) {
        usage(stderr);
        return exitUsage;
    }

    std::vector<std::string> steps = runner::splitSteps(keys);
    // "-" means that steps are read from standard input while the plug-in runs.
    bool typed = scriptFile == "-";
    if (!scriptFile.empty() && !typed) {
        std::ifstream in(scriptFile);
        if (!in) {
            std::fprintf(stderr, "veltari-runner: cannot read %s\n", scriptFile.c_str());
            return exitUsage;
        }
        auto more = runner::splitSteps(std::string(std::istreambuf_iterator<char>(in), {}));
        steps.insert(steps.end(), more.begin(), more.end());
    }
    // Checked before anything is loaded, so a bad script fails fast with the usage status.
    if (!checkSteps(steps))
        return exitUsage;

    // Set up before the plug-in loads, so its catalogue lookups use this domain and UTF-8.
    std::setlocale(LC_ALL, "");
    bindtextdomain(domain.c_str(), localeDir.c_str());
    bind_textdomain_codeset(domain.c_str(), "UTF-8");
    textdomain(domain.c_str());

    // A name without a slash would make dlopen search the library path instead.
    if (plugin.find('/') == std::string::npos)
        plugin = "./" + plugin;
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than in the
    // middle of a run.
    void *handle = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "veltari-runner: cannot load %s: %s\n", plugin.c_str(), dlerror());
        return exitUsage;
    }
    auto entry = reinterpret_cast<plugin_exec_function>(dlsym(handle, "plugin_exec"));
    if (!entry) {
        std::fprintf(stderr, "veltari-runner: %s has no plugin_exec\n", plugin.c_str());
        return exitUsage;
    }

    // Must exist before entry() runs: its shots arrive while the plug-in runs its own loops.
    ScriptPlayer player(print, printAll, waitLimit);
    player.add(steps);
    TypedSteps *fromInput = nullptr;
    // With a script every step is already queued, so input ends at once; without one, input never
    // ends and the run lasts until the plug-in returns.
    if (typed)
        fromInput = new TypedSteps(player);
    else if (haveScript)
        player.endOfInput();
    else
        player.start();  // no steps: print the start and wait (cancel comes from nowhere)

    // All steps run inside this call, from the loops the plug-in runs.
    int result = entry();

    // On the box the host's loop goes on after a plug-in returns; here a few
    // rounds let the clean-ups it left queued run (a transfer aborted when its
    // window closed is disposed of from the loop), so nothing is lost at exit.
    player.stop();
    // At most ten non-blocking rounds, stopping early when iterate returns false.
    for (int round = 0; round < 10 && eApp->iterate(0); ++round) {
    }

    // Prints the screen left by the last step that ran.
    player.printPending();
    if (print || printAll)
        std::printf("== plug-in returned %d ==\n", result);
    if (player.stepsLeft())
        std::fprintf(stderr, "veltari-runner: %zu step(s) left unused\n", player.stepsLeft());
    // Deleting it also drops its watch on standard input; when stdin was not used it is null and
    // the delete does nothing.
    delete fromInput;
    std::fflush(stdout);
    // The plug-in stays loaded: objects it registered may outlive this point.
    return result;
}
