// Runs the real plug-in veltari.so.0 through the host's runner, as a person at the
// box would, with the settings files at their fixed places: the runner starts in
// private mount and PID namespaces in which /etc and /var are overlaid with the
// test's files, and, when asked, a private network and a process named like the
// report daemon.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ViewerRun {
    std::optional<std::string> etcSettings;  // /etc/morvo.conf, absent when unset
    std::optional<std::string> varSettings;  // /var/etc/morvo.conf, absent when unset
    std::string keys;                        // the runner's steps
    std::string language;                    // LANGUAGE for the catalogue; "" shows the texts as written
    bool privateNetwork = false;             // a network of its own with only loopback
    bool daemonRunning = false;              // a process whose argv[0] is the daemon's name
};

// One text on the screen, as the runner prints it.
struct ScreenText {
    std::string source;  // the widget class that drew it
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;  // with \n, \" and \\ unescaped
};

struct ViewerOutput {
    int exitStatus = -1;
    std::string out, err;
    std::vector<std::pair<std::string, std::vector<ScreenText>>> screens;  // label, texts

    // The last screen printed with this label ("start", "after green", ...).
    const std::vector<ScreenText> &screen(const std::string &label) const;
    // The last screen that showed anything.
    const std::vector<ScreenText> &last() const;
};

// Fills output.screens from the runner's printed output in output.out.
void parseScreens(ViewerOutput &output);

// Texts drawn by one widget class, in drawing order.
std::vector<std::string> textsOf(const std::vector<ScreenText> &screen, const std::string &source);
// The one text drawn by source; "" when there is none.
std::string textOf(const std::vector<ScreenText> &screen, const std::string &source);

class ViewerRunner {
public:
    ViewerRunner();  // a scratch directory with the configuration store in it
    ~ViewerRunner();
    ViewerRunner(const ViewerRunner &) = delete;
    ViewerRunner &operator=(const ViewerRunner &) = delete;

    // Whether this machine lets the tests make the namespaces and overlays.
    static bool available();

    ViewerOutput run(const ViewerRun &run) const;
    const std::string &configPath() const { return config; }

private:
    std::string dir;
    std::string config;
};
