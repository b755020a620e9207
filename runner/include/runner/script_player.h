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
#include "runner/step.h"

namespace runner {

class ScriptPlayer {
public:
    // output: where the screen goes after each step (may be null).
    ScriptPlayer(ScreenOutput *output, int waitLimitSeconds);

    void add(const std::vector<Step> &more);
    // Passes each typed step through resolve just before it is played: a letter
    // typed on the desktop's keyboard means what the screen says when its turn
    // comes, and becomes the step it stands for then.
    void setResolver(std::function<Step(const Step &)> resolve) { resolver = std::move(resolve); }
    void endOfInput();  // no more steps will come
    void start();       // with no steps at all: show the start and wait
    void stop();
    // Shows the screen of the last step played, if not yet shown.
    void showPending();
    size_t stepsLeft() const { return steps.size(); }

private:
    void show(const std::string &label);
    void next();
    void perform(const Step &step);

    eTimer timer{eApp};
    ScreenOutput *output;
    std::deque<Step> steps;
    std::function<Step(const Step &)> resolver;
    std::string unshown;  // the word of the step whose screen is still to be shown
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
    void play(const std::string &lines);  // whole lines; a word that is no step is reported

    ScriptPlayer &player;
    eSocketNotifier watch;
    std::string pending;
};

}  // namespace runner
