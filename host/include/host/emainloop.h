// The host's single-threaded main loop: timers, file-descriptor watches (poll),
// deferred calls, and nested loops for modal widgets.
#pragma once

#include <functional>
#include <list>
#include <sigc++/sigc++.h>

class eTimer;
class eSocketNotifier;

class eMainloop {
public:
    eMainloop();
    ~eMainloop();
    eMainloop(const eMainloop &) = delete;
    eMainloop &operator=(const eMainloop &) = delete;

    // Runs one round: waits up to timeout_ms (-1: until something happens) for a
    // watched descriptor or a due timer, then runs what is ready and the deferred
    // calls. Returns true when anything ran.
    bool iterate(int timeout_ms);
    // Runs rounds until done() holds (checked before each round) or timeout_ms has
    // passed. Returns done().
    bool runUntil(const std::function<bool()> &done, int timeout_ms);

    // A loop that runs until exit_loop(); nested calls are allowed. Returns the
    // code given to the exit_loop() that ended it.
    int enter_loop();
    void exit_loop(int code = 0);  // ends the innermost enter_loop()
    int loopLevel() const { return level; }

    // Runs fn from the loop, after the current callback has returned.
    void post(std::function<void()> fn);

    // Emitted at the start of every round, before the loop decides how long it may
    // sleep: what shows the effects of the last round's callbacks (a window on the
    // screen) brings itself up to date here; a post() from here keeps the loop awake.
    sigc::signal<void()> aboutToWait;

private:
    friend class eTimer;
    friend class eSocketNotifier;
    std::list<eTimer *> timers;
    std::list<eSocketNotifier *> notifiers;
    std::list<std::function<void()>> posted;
    int level = 0;
    struct Exit {
        bool requested = false;
        int code = 0;
    };
    std::list<Exit> exits;
    bool runPosted();
    bool runDueTimers();
};

// The host's main loop; always valid.
extern eMainloop *eApp;

class eTimer : public sigc::trackable {
public:
    explicit eTimer(eMainloop *loop = eApp);
    ~eTimer();
    void start(int msec, bool singleShot = true);
    void stop();
    bool isActive() const { return active; }
    sigc::signal<void()> timeout;

private:
    friend class eMainloop;
    eMainloop *loop;
    bool active = false;
    bool singleShot = true;
    int interval = 0;
    long long due = 0;  // monotonic milliseconds
};

class eSocketNotifier : public sigc::trackable {
public:
    enum { Read = 0x001, Priority = 0x002, Write = 0x004, Error = 0x008, Hungup = 0x010 };  // poll() bits
    eSocketNotifier(eMainloop *loop, int fd, int requested, bool startNow = true);
    ~eSocketNotifier();
    void start();
    void stop();
    bool isRunning() const { return running; }
    int getFD() const { return fd; }
    int getRequested() const { return requested; }
    void setRequested(int events) { requested = events; }
    // Emitted with the poll() events that occurred.
    sigc::signal<void(int)> activated;

private:
    friend class eMainloop;
    eMainloop *loop;
    int fd;
    int requested;
    bool running = false;
};
