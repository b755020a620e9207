// The desktop window of the screen. It sleeps with the host's main loop: the loop
// watches the display connection's descriptor, and before each sleep the window
// redraws the canvas and shows it again only when the display list has changed.
#include "runner/screen_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <algorithm>

#include "host/ercinput.h"
#include "host/etextinputfield.h"
#include "host/ewidget.h"
#include "runner/screen_picture.h"

namespace {

const int displayPollMs = 20;  // how often a display without a descriptor is asked for events

// Whether typed characters would land in an input.
bool inputHasFocus()
{
    eWidget *window = eRCInput::target();
    eWidget *focus = window ? window->getFocus() : nullptr;
    return dynamic_cast<eTextInputField *>(focus) != nullptr;
}

}  // namespace

#ifdef __SANITIZE_ADDRESS__
// libdbus, which SDL opens for input methods and the screen saver, keeps a buffer
// until dbus_shutdown(), which SDL 2.26 does not call: not a leak of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif

namespace runner {

std::unique_ptr<ScreenWindow> ScreenWindow::open(eMainloop *loop, const std::string &title, std::string *error)
{
    // Ctrl-C and kill end the program as they do without a window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The picture is drawn by cairo; the display's own framebuffer shows it without
    // an OpenGL renderer (which would also make SDL create the window anew).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_Window *window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, gCanvas::width,
                                          gCanvas::height, SDL_WINDOW_RESIZABLE);
    if (!window) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    std::unique_ptr<ScreenWindow> made(new ScreenWindow(loop, window));
    return made;
}

ScreenWindow::ScreenWindow(eMainloop *mainloop, SDL_Window *sdlWindow) : loop(mainloop), window(sdlWindow)
{
    SDL_StartTextInput();
    watchDisplay();
    loop->aboutToWait.connect(sigc::mem_fun(*this, &ScreenWindow::onAboutToWait));
}

ScreenWindow::~ScreenWindow()
{
    displayWatch.reset();
    displayPoll.reset();
    SDL_DestroyWindow(window);
    SDL_Quit();
}

void ScreenWindow::watchDisplay()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        displayWatch.reset(new eSocketNotifier(loop, ConnectionNumber(info.info.x11.display), eSocketNotifier::Read));
        displayWatch->activated.connect([this](int) { onDisplayEvents(); });
        return;
    }
    displayPoll.reset(new eTimer(loop));
    displayPoll->timeout.connect([this] { onDisplayEvents(); });
    displayPoll->start(displayPollMs, false);
}

void ScreenWindow::onAboutToWait()
{
    if (closing) {
        // One modal widget a round, innermost first; the loop must not sleep
        // before the one just closed sees it.
        if (eWidget *modal = eWidget::modalWidget()) {
            modal->close(0);
            loop->post([] {});
        }
    }
    gCanvas &canvas = gCanvas::screen();
    canvas.redraw();
    if (stale || canvas.items() != shown) {
        shown = canvas.items();
        present();
    }
    // Drawing talks to the display, which may have read events into the library's
    // queue on the way; those would not wake the descriptor the loop sleeps on.
    SDL_PumpEvents();
    if (!eventsPosted && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        eventsPosted = true;
        loop->post([this] { onDisplayEvents(); });
    }
}

void ScreenWindow::onDisplayEvents()
{
    eventsPosted = false;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        onEvent(event);
}

void ScreenWindow::onEvent(const SDL_Event &event)
{
    switch (event.type) {
    case SDL_QUIT:
        closing = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            closing = true;
        else
            stale = true;  // exposed, resized, shown: draw again
        break;
    case SDL_KEYDOWN:
        onKey(event.key.keysym.sym);
        break;
    case SDL_TEXTINPUT:
        onText(event.text.text);
        break;
    default:
        break;
    }
}

void ScreenWindow::onKey(int keycode)
{
    static const struct {
        int keycode;
        const char *key;
    } keys[] = {
        {SDLK_F1, "red"},    {SDLK_F2, "green"},    {SDLK_F3, "yellow"},     {SDLK_F4, "blue"},
        {SDLK_UP, "up"},     {SDLK_DOWN, "down"},   {SDLK_LEFT, "left"},     {SDLK_RIGHT, "right"},
        {SDLK_RETURN, "ok"}, {SDLK_KP_ENTER, "ok"}, {SDLK_ESCAPE, "cancel"},
    };
    if (keycode == SDLK_BACKSPACE) {
        textTyped.emit("\b");
        return;
    }
    for (const auto &k : keys)
        if (k.keycode == keycode)
            keyPressed.emit(k.key);
}

void ScreenWindow::onText(const char *text)
{
    textTyped.emit(text);
}

eString ScreenWindow::letterKey(const eString &typed)
{
    static const struct {
        const char *letter;
        const char *key;
    } colourLetters[] = {{"r", "red"}, {"g", "green"}, {"y", "yellow"}, {"b", "blue"}};
    if (inputHasFocus())
        return eString();
    for (const auto &c : colourLetters)
        if (typed == c.letter)
            return c.key;
    return eString();
}

void ScreenWindow::present()
{
    SDL_Surface *target = SDL_GetWindowSurface(window);
    if (!target)
        return;
    stale = false;
    int width = target->w, height = target->h;
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t *cr = cairo_create(image);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // The whole screen, as large as the window allows, in the middle.
    double scale = std::min(double(width) / gCanvas::width, double(height) / gCanvas::height);
    cairo_translate(cr, (width - gCanvas::width * scale) / 2, (height - gCanvas::height * scale) / 2);
    cairo_scale(cr, scale, scale);
    drawItems(cr, shown);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    SDL_Surface *picture =
        SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(image), width, height, 32,
                                           cairo_image_surface_get_stride(image), SDL_PIXELFORMAT_XRGB8888);
    if (picture) {
        SDL_BlitSurface(picture, nullptr, target, nullptr);
        SDL_FreeSurface(picture);
        SDL_UpdateWindowSurface(window);
    }
    cairo_surface_destroy(image);
}

}  // namespace runner
