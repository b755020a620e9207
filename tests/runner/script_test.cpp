// The runner's key script: each word read once into its step, and the words
// that are no step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/script.h"

namespace {

using Kind = runner::Step::Kind;

// A step in one line: its kind, what it carries and the word naming its screen.
std::string described(const runner::Step &step)
{
    // A typed step is described without "as", since no word of its own is printed for it.
    switch (step.kind) {
    case Kind::key:
        return "key " + step.key + " as " + step.word;
    case Kind::backspace:
        return "backspace as " + step.word;
    case Kind::text:
        return "text [" + step.characters + "] as " + step.word;
    case Kind::wait:
        return "wait as " + step.word;
    case Kind::sleep:
        return "sleep " + std::to_string(step.sleepMs) + " as " + step.word;
    case Kind::print:
        return "print as " + step.word;
    case Kind::typed:
        return "typed [" + step.characters + "]";
    }
    // Reached only for a kind outside the listed enumerators.
    return "?";
}

TEST(Script, EachWordBecomesItsStep)
{
    // An empty step means parseStep gives no step for the word.
    const struct {
        std::string word;
        std::string step;  // "" for no step
    } cases[] = {
        {"red", "key red as red"},
        {"help", "key help as help"},
        {"cancel", "key cancel as cancel"},
        {"backspace", "backspace as backspace"},
        {"wait", "wait as wait"},
        {"print", "print as print"},
        {"text:ab", "text [ab] as text:ab"},
        {"text:", "text [] as text:"},
        {"text:sleep:5", "text [sleep:5] as text:sleep:5"},
        {"sleep:200", "sleep 200 as sleep:200"},
        {"sleep:007", "sleep 7 as sleep:007"},
        {"sleep:9999999", "sleep 9999999 as sleep:9999999"},
        {"sleep:10000000", ""},  // more than seven digits
        {"sleep:", ""},
        {"sleep:-5", ""},
        {"sleep:2s", ""},
        {"Red", ""},
        {"purple", ""},
        {"texts:ab", ""},
        {"typed:a", ""},  // only the desktop's keyboard types
    };
    for (const auto &c : cases) {
        std::optional<runner::Step> step = runner::parseStep(c.word);
        // A missing step becomes "", so it can be compared with the same string column as a parsed
        // one.
        EXPECT_EQ(step ? described(*step) : "", c.step) << c.word;
    }
}

TEST(Script, BlanksSeparateStepsAndCommentsRunToTheLineEnd)
{
    std::vector<std::string> unknown;
    // A '#' starts a comment only at the start of a word. "# back to" and "  #no step" are dropped
    // up to the line end, while "text:a#b" keeps its '#'. Blanks, tabs and newlines all separate
    // words.
    std::vector<runner::Step> steps = runner::readSteps(
        "# the start-up download\nwait  red\tpurple # back to\ngreen\n  #no step\ntext:a#b", &unknown);
    std::vector<std::string> read;
    for (const runner::Step &step : steps)
        read.push_back(described(step));
    EXPECT_EQ(read, (std::vector<std::string>{"wait as wait", "key red as red", "key green as green",
                                              "text [a#b] as text:a#b"}));
    // An unparsable word is skipped among the steps but collected in unknown. Words inside
    // comments never reach it.
    EXPECT_EQ(unknown, std::vector<std::string>{"purple"});
}

TEST(Script, StepsMadeForTheDesktopsKeysNameTheirScreensAsWritten)
{
    // Steps built for the desktop's keys carry the word a script would write, so their screens are
    // named as if read from a script. typedOnDesktop's step is shown without one.
    EXPECT_EQ(described(runner::Step::pressing("ok")), "key ok as ok");
    EXPECT_EQ(described(runner::Step::typing("x y")), "text [x y] as text:x y");
    EXPECT_EQ(described(runner::Step::typedOnDesktop("r")), "typed [r]");
}

}  // namespace
