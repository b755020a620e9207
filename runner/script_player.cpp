// The steps played from the main loop.
#include "runner/script_player.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "host/ehttp.h"
#include "host/ercinput.h"
#include "host/gcanvas.h"
#include "runner/options.h"
#include "runner/script.h"

namespace runner {

ScriptPlayer::ScriptPlayer(ScreenOutput *screenOutput, int waitLimitSeconds)
    : output(screenOutput),
      waitLimit(std::chrono::seconds(waitLimitSeconds))
{
    timer.timeout.connect([this] { next(); });
}

void ScriptPlayer::add(const std::vector<Step> &more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    if (!timer.isActive())
        timer.start(0);
}

void ScriptPlayer::endOfInput()
{
    inputEnded = true;
    if (!timer.isActive())
        timer.start(0);
}

void ScriptPlayer::start()
{
    timer.start(0);
}

void ScriptPlayer::stop()
{
    timer.stop();
}

void ScriptPlayer::showPending()
{
    if (!unshown.empty())
        show("after " + unshown);
    unshown.clear();
}

void ScriptPlayer::show(const std::string &label)
{
    if (!output)
        return;
    gCanvas::screen().redraw();
    output->show(label, gCanvas::screen());
}

void ScriptPlayer::next()
{
    if (!started) {
        started = true;
        show("start");
    }
    showPending();
    if (steps.empty()) {
        if (inputEnded) {
            // The plug-in cannot be made to return, so the runner exits from
            // here; the last step's screen still goes out first.
            if (output)
                output->flush();
            std::fprintf(stderr, "veltari-runner: the steps ran out while the plug-in still runs\n");
            std::fflush(stdout);
            std::_Exit(exitScriptEnded);
        }
        return;  // more input will restart the timer
    }
    const Step step = steps.front().kind == Step::Kind::typed && resolver ? resolver(steps.front()) : steps.front();
    if (step.kind == Step::Kind::wait && eHTTPConnection::pendingTransfers() > 0) {
        auto now = std::chrono::steady_clock::now();
        if (!waitStarted)
            waitStarted = now;
        if (now - *waitStarted < waitLimit) {
            timer.start(10);
            return;
        }
        std::fprintf(stderr, "veltari-runner: wait gave up with %d transfer(s) pending\n",
                     eHTTPConnection::pendingTransfers());
    }
    waitStarted.reset();
    steps.pop_front();
    if (step.kind == Step::Kind::sleep) {
        timer.start(step.sleepMs);
        unshown = step.word;
        return;
    }
    // The next shot comes before the step runs, since the step may run a nested
    // loop; that shot also shows this step's screen, once the loop has settled
    // (a box closed by this step is hidden by then).
    timer.start(0);
    unshown = step.word;
    perform(step);
}

void ScriptPlayer::perform(const Step &step)
{
    bool delivered = true;
    switch (step.kind) {
    case Step::Kind::key:
        delivered = eRCInput::pressKey(step.key);
        break;
    case Step::Kind::backspace:
        delivered = eRCInput::typeText(eString(1, '\b'));
        break;
    case Step::Kind::text:
    case Step::Kind::typed:  // with no one to resolve it, what was typed is text
        delivered = eRCInput::typeText(step.characters);
        break;
    case Step::Kind::wait:
    case Step::Kind::sleep:
    case Step::Kind::print:
        break;
    }
    if (!delivered)
        std::fprintf(stderr, "veltari-runner: no window took the step %s\n", step.word.c_str());
}

TypedSteps::TypedSteps(ScriptPlayer &target) : player(target), watch(eApp, 0, eSocketNotifier::Read)
{
    watch.activated.connect([this](int) { readSome(); });
}

void TypedSteps::readSome()
{
    char buffer[512];
    ssize_t got = ::read(0, buffer, sizeof buffer);
    if (got <= 0) {
        watch.stop();
        play(pending);
        player.endOfInput();
        return;
    }
    pending.append(buffer, size_t(got));
    size_t lineEnd = pending.rfind('\n');
    if (lineEnd != std::string::npos) {
        play(pending.substr(0, lineEnd + 1));
        pending.erase(0, lineEnd + 1);
    }
}

void TypedSteps::play(const std::string &lines)
{
    std::vector<std::string> unknown;
    player.add(readSteps(lines, &unknown));
    for (const std::string &word : unknown)
        std::fprintf(stderr, "veltari-runner: unknown step \"%s\" left out\n", word.c_str());
}

}  // namespace runner
