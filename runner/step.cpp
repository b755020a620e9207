// Reading a step of the runner's key script from its word.
#include "runner/step.h"

#include <cstdlib>

namespace runner {

namespace {

const std::string textPrefix = "text:";
const std::string sleepPrefix = "sleep:";
const size_t longestSleepDigits = 7;  // up to 9999999 ms, well within an int

// Each of these words becomes a key step whose key is the word itself.
const char *const keyNames[] = {"red",  "green", "yellow", "blue",   "up",  "down",
                                "left", "right", "ok",     "cancel", "help"};

bool startsWith(const std::string &word, const std::string &prefix)
{
    // A word shorter than the prefix is compared whole and never matches, so "text" alone is not a
    // text step.
    return word.compare(0, prefix.size(), prefix) == 0;
}

Step plain(Step::Kind kind, const std::string &word)
{
    Step step;
    step.kind = kind;
    step.word = word;
    return step;
}

}  // namespace

Step Step::pressing(const std::string &key)
{
    Step step = plain(Kind::key, key);
    step.key = key;
    return step;
}

Step Step::typing(const std::string &characters)
{
    // The word gets its prefix back, so a text step reads as it did in the script.
    Step step = plain(Kind::text, textPrefix + characters);
    step.characters = characters;
    return step;
}

Step Step::typedOnDesktop(const std::string &characters)
{
    // Unlike typing, the word here is the bare characters, with no prefix.
    Step step = plain(Kind::typed, characters);
    step.characters = characters;
    return step;
}

std::optional<Step> parseStep(const std::string &word)
{
    // Exact words are tried before prefixes, and "text:" takes everything after it, so "text:ok"
    // types o and k instead of pressing ok, and "text:" types nothing.
    for (const char *name : keyNames)
        if (word == name)
            return Step::pressing(word);
    if (word == "backspace")
        return plain(Step::Kind::backspace, word);
    if (word == "wait")
        return plain(Step::Kind::wait, word);
    if (word == "print")
        return plain(Step::Kind::print, word);
    if (startsWith(word, textPrefix))
        return Step::typing(word.substr(textPrefix.size()));
    if (startsWith(word, sleepPrefix)) {
        const std::string ms = word.substr(sleepPrefix.size());
        // One to seven digits and nothing else, so "sleep:", "sleep:-5" and "sleep:12345678" are
        // refused and atoi below only ever sees a plain number.
        if (ms.empty() || ms.size() > longestSleepDigits || ms.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        Step step = plain(Step::Kind::sleep, word);
        // For example, "sleep:250" gives 250 ms and "sleep:0007" gives 7.
        step.sleepMs = std::atoi(ms.c_str());
        return step;
    }
    return std::nullopt;
}

}  // namespace runner
