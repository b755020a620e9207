// The virtual X display and the X tools, run as child processes.
#include "support/x_display.h"

#include <sstream>
#include <vector>

#include "support/child_process.h"
#include "support/wait_until.h"

namespace kit {

namespace {

// The longest wait for each X tool call and for Xvfb to report its display number.
const int toolTimeoutMs = 20000;

}  // namespace

XDisplay::XDisplay() : server(std::make_unique<ChildProcess>())
{
    // Xvfb picks a free display itself and writes its number to the descriptor
    // given: here its standard output.
    ChildOptions options;
    // exec makes Xvfb replace the shell, so the child process is the X server itself.
    options.argv = {"sh", "-c", "exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp"};
    // On any failure name stays empty, and valid() reports false.
    if (!server->start(options) || !server->waitForStdout("\n", toolTimeoutMs))
        return;
    std::istringstream number(server->out());
    int display = -1;
    // Xvfb writes the number and a newline, e.g. "99\n", which gives the name ":99".
    if (number >> display)
        name = ":" + std::to_string(display);
}

XDisplay::~XDisplay()
{
    server->stop(SIGTERM, 5000);
}

std::string XDisplay::problem()
{
    // Checks in this order and reports only the first program that is missing.
    for (const char *program : {"Xvfb", "xdotool", "import"})
        if (!installed(program))
            return std::string(program) + " is not installed (Debian: xvfb, xdotool, imagemagick)";
    return std::string();
}

std::string XDisplay::findWindow(const std::string &className, int timeoutMs) const
{
    std::string id;
    bool shown = waitUntil(
        [&] {
            ChildOptions options;
            // Only visible windows match, so the 100 ms polling goes on until the window is shown;
            // the first id listed is taken.
            options.argv = {"xdotool", "search", "--onlyvisible", "--classname", className};
            options.env = {"DISPLAY=" + name};
            CommandResult found = runCommand(options, toolTimeoutMs);
            std::istringstream ids(found.out);
            return found.status == 0 && bool(ids >> id);
        },
        timeoutMs, 100);
    return shown ? id : std::string();
}

bool XDisplay::pressKeys(const std::string &window, const std::string &keys) const
{
    ChildOptions focus;
    focus.argv = {"xdotool", "windowfocus", "--sync", window};
    focus.env = {"DISPLAY=" + name};
    ChildOptions press;
    // Going through sh lets keys split into several key names, e.g. "F2 Return" presses two keys
    // 50 ms apart.
    press.argv = {"sh", "-c", "exec xdotool key --delay 50 " + keys};
    press.env = focus.env;
    // The keys are pressed only when the focus call succeeded.
    return runCommand(focus, toolTimeoutMs).status == 0 && runCommand(press, toolTimeoutMs).status == 0;
}

bool XDisplay::screenshot(const std::string &window, const std::string &path) const
{
    ChildOptions options;
    options.argv = {"import", "-window", window, "png:" + path};
    options.env = {"DISPLAY=" + name};
    return runCommand(options, toolTimeoutMs).status == 0;
}

}  // namespace kit
