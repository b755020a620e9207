// Parsing and checking the runner's key script.
#include "runner/script.h"

#include <cctype>

namespace runner {

std::vector<std::string> splitSteps(const std::string &text)
{
    std::vector<std::string> steps;
    std::string step;
    bool comment = false;
    for (char c : text) {
        if (c == '\n')
            comment = false;
        if (comment)
            continue;
        if (c == '#' && step.empty()) {
            comment = true;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!step.empty())
                steps.push_back(step);
            step.clear();
        } else {
            step += c;
        }
    }
    if (!step.empty())
        steps.push_back(step);
    return steps;
}

bool isKnownStep(const std::string &step)
{
    static const char *const plain[] = {"red",   "green", "yellow", "blue", "up",   "down",  "left",
                                        "right", "ok",    "cancel", "help", "wait", "print", "backspace"};
    for (const char *name : plain)
        if (step == name)
            return true;
    if (step.compare(0, 5, "text:") == 0)
        return true;
    if (step.compare(0, 6, "sleep:") == 0) {
        std::string ms = step.substr(6);
        return !ms.empty() && ms.size() < 8 && ms.find_first_not_of("0123456789") == std::string::npos;
    }
    return false;
}

}  // namespace runner
