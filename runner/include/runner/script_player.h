// Playing the runner's steps against the plug-in from the main loop, one per
// timer shot, so that a step that opens a modal box lets the following steps
// reach that box; and reading steps from standard input as they are typed.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/emainloop.h"
#include "runner/screen_output.h"

namespace runner {

class ScriptPlayer {
public:
    // output: where the screen goes after each step (may be null).
    ScriptPlayer(ScreenOutput *output, int waitLimitSeconds);

    void add(const std::vector<std::string> &more);
    // Passes each step through resolve just before it is played: a step that means
    // what the screen says when its turn comes (a letter typed on the desktop's
    // keyboard) becomes the step it stands for then.
    void setResolver(std::function<std::string(const std::string &)> resolve) { resolver = std::move(resolve); }
    void endOfInput();  // no more steps will come
    void start();       // with no steps at all: show the start and wait
    void stop();
    // Shows the screen of the last step played, if not yet shown.
    void showPending();
    size_t stepsLeft() const { return steps.size(); }

private:
    void show(const std::string &label);
    void next();
    void perform(const std::string &step);

    eTimer timer{eApp};
    ScreenOutput *output;
    std::deque<std::string> steps;
    std::function<std::string(const std::string &)> resolver;
    std::string unshown;  // the step whose screen is still to be shown
    bool inputEnded = false;
    bool started = false;
    std::chrono::milliseconds waitLimit;
    std::optional<std::chrono::steady_clock::time_point> waitStarted;  // of the "wait" being played
};

// Steps from standard input, passed to the player as whole lines arrive.
class TypedSteps {
public:
    explicit TypedSteps(ScriptPlayer &target);

private:
    void readSome();

    ScriptPlayer &player;
    eSocketNotifier watch;
    std::string pending;
};

}  // namespace runner
