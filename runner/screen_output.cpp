// The runner's printed screens: as lists of texts or items, or laid out.
#include "runner/screen_output.h"

#include <vector>

#include "runner/screen_layout.h"

namespace runner {

namespace {

// "== LABEL ==" and the canvas's own listing, screen after screen.
class ListedScreens : public ScreenOutput {
public:
    ListedScreens(FILE *output, bool allItems) : to(output), items(allItems) {}

    void show(const std::string &label, const gCanvas &canvas) override
    {
        std::string shown = items ? canvas.dump() : canvas.dumpTexts();
        std::fprintf(to, "== %s ==\n%s", label.c_str(), shown.c_str());
        std::fflush(to);
    }
    void flush() override {}  // each screen went out whole when it came
    void finish(int result) override
    {
        std::fprintf(to, "== plug-in returned %d ==\n", result);
        std::fflush(to);
    }

private:
    FILE *to;
    bool items;
};

// Screens laid out as text, each after an empty line and its label. A screen
// goes out when the next one comes or the run ends, so that of a run of moves
// up or down (or left or right) only the last is shown, with the number of moves.
class LaidOutScreens : public ScreenOutput {
public:
    explicit LaidOutScreens(FILE *output) : to(output) {}

    void show(const std::string &label, const gCanvas &canvas) override
    {
        if (label == pendingLabel && isMove(label)) {
            ++moves;
        } else {
            flush();
            pendingLabel = label;
            moves = 1;
        }
        pendingLines = layoutScreen(canvas.items());
    }
    void flush() override
    {
        if (pendingLabel.empty())
            return;
        std::string times = moves > 1 ? " (" + std::to_string(moves) + " times)" : "";
        std::fprintf(to, "\n== %s%s ==\n", pendingLabel.c_str(), times.c_str());
        for (const std::string &line : pendingLines)
            std::fprintf(to, "%s\n", line.c_str());
        std::fflush(to);
        pendingLabel.clear();
    }
    void finish(int result) override
    {
        flush();
        std::fprintf(to, "\n== plug-in returned %d ==\n", result);
        std::fflush(to);
    }

private:
    static bool isMove(const std::string &label)
    {
        return label == "after up" || label == "after down" || label == "after left" || label == "after right";
    }

    FILE *to;
    std::string pendingLabel;
    std::vector<std::string> pendingLines;
    int moves = 0;
};

}  // namespace

void ScreenOutputs::add(std::unique_ptr<ScreenOutput> output)
{
    if (output)
        outputs.push_back(std::move(output));
}

void ScreenOutputs::show(const std::string &label, const gCanvas &canvas)
{
    for (auto &output : outputs)
        output->show(label, canvas);
}

void ScreenOutputs::flush()
{
    for (auto &output : outputs)
        output->flush();
}

void ScreenOutputs::finish(int result)
{
    for (auto &output : outputs)
        output->finish(result);
}

std::unique_ptr<ScreenOutput> makeScreenOutput(PrintMode mode, FILE *to)
{
    switch (mode) {
    case PrintMode::texts:
        return std::make_unique<ListedScreens>(to, false);
    case PrintMode::items:
        return std::make_unique<ListedScreens>(to, true);
    case PrintMode::layout:
        return std::make_unique<LaidOutScreens>(to);
    case PrintMode::none:
        break;
    }
    return nullptr;
}

}  // namespace runner
