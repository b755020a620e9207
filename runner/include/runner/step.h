// One step of the runner's key script, read once from its word into what kind
// of step it is and what it carries, so that playing it matches no text.
#pragma once

#include <optional>
#include <string>

namespace runner {

struct Step {
    enum class Kind {
        key,        // a remote-control key, by its eRCInput name
        backspace,  // erases a character of the focused input
        text,       // "text:CHARS": the characters typed into the focused input
        wait,       // until no transfer is pending
        sleep,      // "sleep:MS": the main loop runs that long
        print,      // the screen as it is now
        typed,      // characters typed on the desktop's keyboard, which become a
                    // colour key or text as the screen has it when their turn comes
    };

    Kind kind = Kind::wait;
    std::string word;        // as written ("ok", "text:ab", "sleep:200"): names the screen after it
    std::string key;         // key: red, green, yellow, blue, up, down, left, right, ok, cancel, help
    std::string characters;  // text and typed
    int sleepMs = 0;         // sleep

    static Step pressing(const std::string &key);
    static Step typing(const std::string &characters);  // a text step
    static Step typedOnDesktop(const std::string &characters);
};

// The step a script's word stands for: a key name, "backspace", "text:CHARS",
// "wait", "sleep:MS" (up to seven digits) or "print"; none for any other word.
std::optional<Step> parseStep(const std::string &word);

}  // namespace runner
