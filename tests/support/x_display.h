// XDisplay: a virtual X display (Xvfb) of its own for a test, with the tools a
// person's hands and eyes stand in for: finding a window, pressing keys in it
// (xdotool) and taking its picture (ImageMagick's import).
#pragma once

#include <memory>
#include <string>

namespace kit {

class ChildProcess;

class XDisplay {
public:
    // Starts Xvfb on a free display; valid() tells whether it came up.
    XDisplay();
    ~XDisplay();  // ends the X server
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    // Empty when Xvfb, xdotool and import are installed, else why not (for GTEST_SKIP).
    static std::string problem();

    bool valid() const { return !name.empty(); }
    const std::string &display() const { return name; }  // ":N", for $DISPLAY

    // The id of a window whose class name is className, once it is shown; ""
    // when none is by timeoutMs.
    std::string findWindow(const std::string &className, int timeoutMs) const;
    // Gives the window the keyboard and presses the keys, by X key name ("F2",
    // "Return", "Escape", "r"). False when xdotool failed.
    bool pressKeys(const std::string &window, const std::string &keys) const;
    // Writes what the window shows to path as a PNG. False when that failed.
    bool screenshot(const std::string &window, const std::string &path) const;

private:
    std::unique_ptr<ChildProcess> server;
    std::string name;
};

}  // namespace kit
