// The demo that scripts/run runs, run as it runs it: the first process of a PID
// namespace, here with a network of its own whose eth0 the daemon reports by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/namespaces.h"

namespace {

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The viewer's texts are in the language asked for, else in the one the locale
// variables name, else as written.
TEST(SystemDemo, TheViewerShowsTheLanguageAskedForOrTheLocales)
{
    kit::ChildOptions demo;
    demo.namespaces.pid = true;
    demo.namespaces.network = true;
    demo.namespaces.eth0Mac = "02:00:5e:00:00:07";
    demo.namespaces.eth0Ipv4 = "10.77.0.1/24";
    if (std::string why = kit::namespaceProblem(demo.namespaces); !why.empty())
        GTEST_SKIP() << why;
    demo.unsetEnv = kit::proxyVariables;
    demo.unsetEnv.insert(demo.unsetEnv.end(), {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"});
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string shown, notShown;  // the green key's button
    } cases[] = {
        {{"--language", "de"}, {"LANGUAGE=en", "LANG=C.UTF-8"}, "Gruppenliste", "load group list"},
        {{}, {"LC_MESSAGES=de_DE.UTF-8", "LANG=C.UTF-8"}, "Gruppenliste", "load group list"},
        {{}, {"LANGUAGE=", "LANG=C"}, "load group list", "Gruppenliste"},
    };
    for (const auto &c : cases) {
        demo.argv = {SYSTEM_DEMO_PATH};
        demo.argv.insert(demo.argv.end(), c.arguments.begin(), c.arguments.end());
        demo.env = c.environment;
        kit::CommandResult run = kit::runCommand(demo, 120000);
        const std::string where = c.environment.front() + " " + (c.arguments.empty() ? "" : c.arguments.back());
        EXPECT_EQ(run.status, 0) << where << "\n" << run.err;
        EXPECT_TRUE(has(run.out, c.shown)) << where << "\n" << run.out;
        EXPECT_FALSE(has(run.out, c.notShown)) << where;
    }
}

}  // namespace
