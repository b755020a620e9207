// veltari-runner: the stand-in GUI host as a program. Loads a plug-in with dlopen,
// calls its plugin_exec and exits with its result, feeding it key presses from a
// script and showing what is on the screen after each step.
#include <clocale>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <libintl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/emainloop.h"
#include "host/eskin.h"
#include "host/plugin.h"
#include "runner/options.h"
#include "runner/picture_output.h"
#include "runner/screen_output.h"
#include "runner/screen_picture.h"
#include "runner/screen_window.h"
#include "runner/script.h"
#include "runner/script_player.h"

namespace {

// The steps of --keys and of a --script file (not standard input); false
// after saying why they cannot be played.
bool scriptSteps(const runner::Options &options, std::vector<runner::Step> *steps)
{
    std::string script = options.keys;
    if (!options.scriptFile.empty() && options.scriptFile != "-") {
        std::ifstream in(options.scriptFile);
        if (!in) {
            std::fprintf(stderr, "veltari-runner: cannot read %s\n", options.scriptFile.c_str());
            return false;
        }
        script.append(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> unknown;
    *steps = runner::readSteps(script, &unknown);
    if (!unknown.empty()) {
        std::fprintf(stderr, "veltari-runner: unknown step \"%s\"\n", unknown.front().c_str());
        return false;
    }
    return true;
}

void bindCatalogues(const runner::Options &options)
{
    std::setlocale(LC_ALL, "");
    bindtextdomain(options.textDomain.c_str(), options.localeDir.c_str());
    bind_textdomain_codeset(options.textDomain.c_str(), "UTF-8");
    textdomain(options.textDomain.c_str());
}

// The plug-in's entry; null after saying why there is none.
plugin_exec_function loadPlugin(std::string plugin)
{
    // A name without a slash would make dlopen search the library path instead.
    if (plugin.find('/') == std::string::npos)
        plugin = "./" + plugin;
    void *handle = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "veltari-runner: cannot load %s: %s\n", plugin.c_str(), dlerror());
        return nullptr;
    }
    // The plug-in stays loaded: objects it registered may outlive the run.
    auto entry = reinterpret_cast<plugin_exec_function>(dlsym(handle, "plugin_exec"));
    if (!entry)
        std::fprintf(stderr, "veltari-runner: %s has no plugin_exec\n", plugin.c_str());
    return entry;
}

// Whether the pictures can go to dir; false after saying why not.
bool pictureDirUsable(const std::string &dir)
{
    struct stat info;
    if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || access(dir.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "veltari-runner: --png wants a folder to write to: %s\n", dir.c_str());
        return false;
    }
    return true;
}

// A letter typed on the desktop's keyboard, when its turn comes: a colour key
// or a character for the focused input, as the screen has it then.
runner::Step resolveTyped(const runner::Step &typed)
{
    if (typed.characters == "\b")
        return *runner::parseStep("backspace");
    eString key = runner::ScreenWindow::letterKey(typed.characters);
    return key.empty() ? runner::Step::typing(typed.characters) : runner::Step::pressing(key);
}

// The screen in a desktop window whose keys are played like the script's steps,
// so that each key's screen is printed and pictured too; null after saying why
// there is none.
std::unique_ptr<runner::ScreenWindow> openWindow(runner::ScriptPlayer &player)
{
    std::string error;
    std::unique_ptr<runner::ScreenWindow> window = runner::ScreenWindow::open(eApp, "veltari-runner", &error);
    if (!window) {
        std::fprintf(stderr, "veltari-runner: %s\n", error.c_str());
        return nullptr;
    }
    window->keyPressed.connect([&player](const eString &key) { player.add({runner::Step::pressing(key)}); });
    window->textTyped.connect([&player](const eString &typed) { player.add({runner::Step::typedOnDesktop(typed)}); });
    player.setResolver(resolveTyped);
    return window;
}

// Runs the plug-in with the steps played against it; its result.
int play(plugin_exec_function entry, const runner::Options &options, const std::vector<runner::Step> &steps)
{
    runner::ScreenOutputs outputs;
    outputs.add(runner::makeScreenOutput(options.print, stdout));
    if (!options.pictureDir.empty())
        outputs.add(runner::makePictureOutput(options.pictureDir));
    runner::ScriptPlayer player(outputs.empty() ? nullptr : &outputs, options.waitLimitSeconds);
    std::unique_ptr<runner::ScreenWindow> window;
    if (options.window && !(window = openWindow(player)))
        return runner::exitUsage;
    player.add(steps);
    std::unique_ptr<runner::TypedSteps> fromInput;
    if (options.scriptFile == "-")
        fromInput = std::make_unique<runner::TypedSteps>(player);
    else if (options.haveScript && !window)
        player.endOfInput();
    else
        player.start();  // no steps, or a window's keys to come: show the start and wait

    int result = entry();

    // On the box the host's loop goes on after a plug-in returns; here a few
    // rounds let the clean-ups it left queued run (a transfer aborted when its
    // window closed is disposed of from the loop), so nothing is lost at exit.
    player.stop();
    for (int round = 0; round < 10 && eApp->iterate(0); ++round) {
    }
    player.showPending();
    outputs.finish(result);
    if (player.stepsLeft())
        std::fprintf(stderr, "veltari-runner: %zu step(s) left unused\n", player.stepsLeft());
    std::fflush(stdout);
    window.reset();
    runner::releaseFonts();
    return result;
}

}  // namespace

int main(int argc, char **argv)
{
    runner::ParsedOptions parsed =
        runner::parseOptions(std::vector<std::string>(argv + 1, argv + argc), QUINTARA_LOCALEDIR);
    if (parsed.outcome == runner::ParsedOptions::help) {
        runner::printUsage(stdout, QUINTARA_LOCALEDIR);
        return 0;
    }
    if (parsed.outcome == runner::ParsedOptions::usageError) {
        if (!parsed.error.empty())
            std::fprintf(stderr, "veltari-runner: %s\n", parsed.error.c_str());
        runner::printUsage(stderr, QUINTARA_LOCALEDIR);
        return runner::exitUsage;
    }
    const runner::Options &options = parsed.options;
    if (!options.pictureDir.empty() && !pictureDirUsable(options.pictureDir))
        return runner::exitUsage;
    std::vector<runner::Step> steps;
    if (!scriptSteps(options, &steps))
        return runner::exitUsage;
    for (const auto &[name, value] : options.skinValues)
        eSkin::getActive()->setValue(name, value);
    bindCatalogues(options);
    plugin_exec_function entry = loadPlugin(options.plugin);
    if (!entry)
        return runner::exitUsage;
    return play(entry, options, steps);
}
