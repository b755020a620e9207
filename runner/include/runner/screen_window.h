// The screen in a window on the desktop (SDL2): shows the canvas as the television
// would, scaled to the window's size, and takes the keyboard as the remote control.
#pragma once

#include <memory>
#include <sigc++/sigc++.h>
#include <string>
#include <vector>

#include "host/emainloop.h"
#include "host/estring.h"
#include "host/gcanvas.h"

struct SDL_Window;
union SDL_Event;

namespace runner {

class ScreenWindow : public sigc::trackable {
public:
    // Opens the window on loop's thread; null, with the reason in error, where there
    // is no display to open it on.
    static std::unique_ptr<ScreenWindow> open(eMainloop *loop, const std::string &title, std::string *error);
    ~ScreenWindow();
    ScreenWindow(const ScreenWindow &) = delete;
    ScreenWindow &operator=(const ScreenWindow &) = delete;

    // A remote-control key the user pressed, by its eRCInput name: red, green,
    // yellow, blue, up, down, left, right, ok, cancel.
    sigc::signal<void(const eString &)> keyPressed;
    // Characters the user typed; "\b" erases one. Whoever plays them on the screen
    // asks letterKey() at that moment whether they are a colour key instead.
    sigc::signal<void(const eString &)> textTyped;

    // The colour key a typed text stands for: r, g, y and b are the red, green,
    // yellow and blue keys unless an input has the focus and takes them as letters.
    // Empty for texts to type.
    static eString letterKey(const eString &typed);

private:
    ScreenWindow(eMainloop *loop, SDL_Window *window);
    void watchDisplay();
    // Handlers, in the order the main loop reaches them.
    void onAboutToWait();
    void onDisplayEvents();
    void onEvent(const SDL_Event &event);
    void onKey(int keycode);
    void onText(const char *text);
    void present();

    eMainloop *loop;
    SDL_Window *window;
    std::unique_ptr<eSocketNotifier> displayWatch;
    std::unique_ptr<eTimer> displayPoll;  // where the display offers no descriptor to watch
    std::vector<gCanvasItem> shown;       // the display list on the window now
    bool stale = true;                    // the window needs drawing whatever the list holds
    bool eventsPosted = false;
    bool closing = false;  // the user closed the window: whatever runs on the screen ends
};

}  // namespace runner
