// The main loop: poll() over the watched descriptors with the nearest timer as
// timeout, then the due timers and the deferred calls. Callbacks may add and
// remove watches and timers, and may run nested loops.
#include "host/emainloop.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <poll.h>
#include <vector>

namespace {
// A monotonic clock keeps timers unaffected by changes to the wall-clock time.
long long nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

eMainloop mainLoop;

template <class T>
bool contains(const std::list<T *> &l, const T *p)
{
    return std::find(l.begin(), l.end(), p) != l.end();
}
}  // namespace

eMainloop *eApp = &mainLoop;

eMainloop::eMainloop() = default;

// Clearing loop makes later timer and notifier destructors skip removing themselves from this
// loop.
eMainloop::~eMainloop()
{
    for (eTimer *t : timers)
        t->loop = nullptr;
    for (eSocketNotifier *n : notifiers)
        n->loop = nullptr;
}

void eMainloop::post(std::function<void()> fn)
{
    posted.push_back(std::move(fn));
}

bool eMainloop::runPosted()
{
    // Only what was posted before this round; calls posted now wait for the next.
    std::list<std::function<void()>> batch;
    batch.swap(posted);
    bool ran = !batch.empty();
    // A call posted while this batch runs goes into the emptied posted list and waits for the next
    // round.
    for (auto &fn : batch)
        fn();
    return ran;
}

// Due timers are collected first, then fired in order of due time, each checked again just before
// it fires. A periodic timer is rescheduled from now, not from its due time: with interval 100,
// due at 1000 and run at 1250, it is next due at 1350. Rescheduling before the emit lets the
// callback stop or restart the timer.
bool eMainloop::runDueTimers()
{
    long long now = nowMs();
    std::vector<eTimer *> due;
    for (eTimer *t : timers)
        if (t->active && t->due <= now)
            due.push_back(t);
    std::stable_sort(due.begin(), due.end(), [](eTimer *a, eTimer *b) { return a->due < b->due; });
    for (eTimer *t : due) {
        // An earlier callback may have stopped or deleted this timer.
        if (!contains(timers, t) || !t->active || t->due > now)
            continue;
        if (t->singleShot)
            t->active = false;
        else
            t->due = now + t->interval;
        t->timeout.emit();
    }
    return !due.empty();
}

// The wait is infinite for -1, zero while calls are posted, and otherwise capped by the nearest
// active timer. With a timeout of 500 and a timer due in 120, poll waits 120; an overdue timer
// makes the wait 0.
bool eMainloop::iterate(int timeout_ms)
{
    aboutToWait.emit();
    long long start = nowMs();
    int wait = timeout_ms < 0 ? INT_MAX : timeout_ms;
    if (!posted.empty())
        wait = 0;
    for (eTimer *t : timers)
        if (t->active)
            wait = int(std::max(0LL, std::min<long long>(wait, t->due - start)));

    // The running notifiers are copied so that the poll results can be matched to them by index.
    // Before each emit the code checks again that the notifier is still registered, still running
    // and still on the same fd, because earlier callbacks may change any of these.
    std::vector<eSocketNotifier *> watched;
    std::vector<pollfd> fds;
    for (eSocketNotifier *n : notifiers)
        if (n->running) {
            watched.push_back(n);
            fds.push_back(pollfd{n->fd, short(n->requested), 0});
        }

    bool ran = false;
    // A poll error returns -1, which is handled like no ready descriptor; timers and posted calls
    // still run.
    int ready = ::poll(fds.data(), nfds_t(fds.size()), wait == INT_MAX ? -1 : wait);
    if (ready > 0) {
        for (size_t i = 0; i < fds.size(); ++i) {
            eSocketNotifier *n = watched[i];
            if (!fds[i].revents || !contains(notifiers, n) || !n->running || n->fd != fds[i].fd)
                continue;
            ran = true;
            n->activated.emit(fds[i].revents);
        }
    }
    ran |= runDueTimers();
    ran |= runPosted();
    return ran;
}

// The loop iterates in slices of at most 50 ms, so done is checked at least that often. At the
// deadline, done() is asked one last time.
bool eMainloop::runUntil(const std::function<bool()> &done, int timeout_ms)
{
    long long deadline = nowMs() + timeout_ms;
    while (!done()) {
        long long left = deadline - nowMs();
        if (left <= 0)
            return done();
        iterate(int(std::min<long long>(left, 50)));
    }
    return true;
}

// Each nesting level gets its own Exit entry. A list iterator stays valid while inner levels add
// and erase their own entries.
int eMainloop::enter_loop()
{
    exits.push_back(Exit());
    ++level;
    auto mine = std::prev(exits.end());
    while (!mine->requested)
        iterate(-1);
    int code = mine->code;
    exits.erase(mine);
    --level;
    return code;
}

// A request when no loop is running has no effect.
void eMainloop::exit_loop(int code)
{
    // The innermost loop still running takes the request.
    for (auto it = exits.rbegin(); it != exits.rend(); ++it)
        if (!it->requested) {
            it->requested = true;
            it->code = code;
            return;
        }
}

eTimer::eTimer(eMainloop *mainloop) : loop(mainloop)
{
    if (loop)
        loop->timers.push_back(this);
}

eTimer::~eTimer()
{
    if (loop)
        loop->timers.remove(this);
}

// A negative interval becomes 0. Starting again replaces the previous schedule.
void eTimer::start(int msec, bool single)
{
    interval = std::max(0, msec);
    singleShot = single;
    due = nowMs() + interval;
    active = true;
}

void eTimer::stop()
{
    active = false;
}

// The notifier is registered even when not started; poll leaves it out until start() sets running.
eSocketNotifier::eSocketNotifier(eMainloop *mainloop, int fileDescriptor, int events, bool startNow)
    : loop(mainloop),
      fd(fileDescriptor),
      requested(events)
{
    if (loop)
        loop->notifiers.push_back(this);
    if (startNow)
        start();
}

eSocketNotifier::~eSocketNotifier()
{
    if (loop)
        loop->notifiers.remove(this);
}

void eSocketNotifier::start()
{
    running = true;
}

void eSocketNotifier::stop()
{
    running = false;
}
