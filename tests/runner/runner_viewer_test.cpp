// The runner with the real plug-in veltari.so.0, run as on the box: in a private
// PID and mount namespace whose /etc/morvo.conf names a server on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/http_response.h"
#include "support/loopback_http_server.h"
#include "support/namespaces.h"
#include "support/runner_screens.h"
#include "support/scratch_dir.h"
#include "support/viewer_command.h"

namespace {

const char document[] =
    "<statistics><db><devices>2</devices><users>2</users><groups>1</groups>"
    "<list-g><id>3</id><desc>Sat</desc></list-g></db>"
    "<list-a><user>ann</user><uptime>90061</uptime><record>180000</record><os>L</os>"
    "<des>living room</des><group>3</group></list-a>"
    "<list-b><user>rex</user><uptime>100</uptime><record>63115200</record><os>L</os>"
    "<des>attic</des><group>3</group></list-b></statistics>";

kit::Namespaces box(const std::string &settings)
{
    kit::Namespaces namespaces;
    namespaces.pid = true;
    namespaces.files = {{"/etc/morvo.conf", settings}, {"/var/etc/morvo.conf", std::nullopt}};
    return namespaces;
}

// The plug-in still runs when the steps run out, so the runner exits without
// its return; each way of printing still shows the screen after the last step.
TEST(RunnerWithTheViewer, TheLastStepsScreenIsPrintedWhenTheStepsRunOutFirst)
{
    if (std::string why = kit::namespaceProblem(box("")); !why.empty())
        GTEST_SKIP() << why;
    kit::LoopbackHttpServer server(kit::xmlHttpResponse("HTTP/1.1 200 OK", document));
    kit::ScratchDir dir;
    for (const char *print : {"--print", "--print-all", "--print-layout"}) {
        kit::ViewerRun run;
        run.keys = "wait red";
        run.print = print;
        run.configPath = dir.file("host.conf");
        kit::ChildOptions options =
            kit::viewerOptions({RUNNER_PATH, VELTARI_PLUGIN_PATH, ""}, run);  // texts as written
        options.namespaces = box("SERVERNAME=" + server.url() + "\n");
        kit::CommandResult result = kit::runCommand(options, 60000);
        EXPECT_EQ(result.status, 125) << print << "\n" << result.err;
        // Red turned the list to the records: rex's two years lead it.
        kit::RunnerScreens screens(result.out);
        std::vector<std::string> labels;
        for (const kit::Screen &screen : screens.all())
            labels.push_back(screen.label);
        EXPECT_EQ(labels, (std::vector<std::string>{"start", "after wait", "after red"})) << print << "\n"
                                                                                          << result.out;
        size_t last = result.out.rfind("== after red ==\n");
        EXPECT_NE(result.out.find("730d 12h 00m", last), std::string::npos) << print << "\n" << result.out;
    }
}

}  // namespace
