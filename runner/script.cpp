// Reading the runner's key script into its steps.
#include "runner/script.h"

#include <cctype>

namespace runner {

namespace {

// The words of text: blank-separated, without comments.
std::vector<std::string> splitWords(const std::string &text)
{
    std::vector<std::string> words;
    std::string word;
    // `comment` stays true from a '#' that opens a word to the end of its line, so a '#' inside a
    // word, as in "text:a#b", is kept as part of that word.
    bool comment = false;
    for (char c : text) {
        // This runs before the skip below, so the newline that ends a comment still reaches the
        // blank branch.
        if (c == '\n')
            comment = false;
        if (comment)
            continue;
        if (c == '#' && word.empty()) {
            comment = true;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

}  // namespace

std::vector<Step> readSteps(const std::string &text, std::vector<std::string> *unknown)
{
    std::vector<Step> steps;
    // Words that parseStep refuses go to `unknown` in the order they were read, so `unknown` must
    // point at a vector; the steps keep the order of their words.
    for (const std::string &word : splitWords(text)) {
        if (std::optional<Step> step = parseStep(word))
            steps.push_back(*step);
        else
            unknown->push_back(word);
    }
    return steps;
}

}  // namespace runner
