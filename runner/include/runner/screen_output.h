// Where the runner shows the screen at the start and after every step: the
// screen's texts or all its items as lines, or the texts laid out as text.
// Further ways (a picture, a window) implement the same interface.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/gcanvas.h"
#include "runner/options.h"

namespace runner {

class ScreenOutput {
public:
    virtual ~ScreenOutput() = default;
    // The screen as the canvas holds it now (freshly redrawn), after the step
    // that label names: "start", "after ok", "after sleep:200".
    virtual void show(const std::string &label, const gCanvas &canvas) = 0;
    // Writes out a screen held back for the next one to come; the runner calls
    // it before it exits while the plug-in still runs (the steps ran out).
    virtual void flush() = 0;
    // The plug-in has returned result; nothing follows.
    virtual void finish(int result) = 0;
};

// Several outputs at once (printed screens and pictures): each gets every screen.
class ScreenOutputs : public ScreenOutput {
public:
    void add(std::unique_ptr<ScreenOutput> output);  // a null output is left out
    bool empty() const { return outputs.empty(); }
    void show(const std::string &label, const gCanvas &canvas) override;
    void flush() override;
    void finish(int result) override;

private:
    std::vector<std::unique_ptr<ScreenOutput>> outputs;
};

// The output for a print mode, writing to `to`; null for PrintMode::none.
std::unique_ptr<ScreenOutput> makeScreenOutput(PrintMode mode, FILE *to);

}  // namespace runner
