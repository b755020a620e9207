// The debugging protocol over pipes: Chromium reads commands from its
// descriptor 3 and writes replies and events to its descriptor 4, each
// message JSON ended by a NUL byte.
#include "support/headless_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "support/base64_decode.h"
#include "support/now_ms.h"

namespace kit {
namespace {

constexpr int kFirstFreeFd = 10;  // above the child's 3 and 4, so no move overwrites another

// A pipe's two ends, both moved to kFirstFreeFd or above, close-on-exec.
bool pipeAbove(int ends[2])
{
    int raw[2];
    if (pipe2(raw, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        // F_DUPFD_CLOEXEC takes the lowest free descriptor at or above kFirstFreeFd and keeps
        // close-on-exec, so only the child's mapping to 3 and 4 carries an end across exec.
        ends[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, kFirstFreeFd);
        close(raw[i]);
    }
    // If either end fails to duplicate, the whole pair counts as failed.
    return ends[0] >= 0 && ends[1] >= 0;
}

}  // namespace

std::vector<std::string> headlessChromium(const std::string &program, const std::string &profileDir)
{
    return {program,
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--hide-scrollbars",
            "--user-data-dir=" + profileDir};
}

HeadlessBrowser::HeadlessBrowser(const std::string &program, const std::string &profileDir)
{
    int commands[2], replies[2];
    // commands[0] is the browser's reading end and replies[1] its writing end; commands[1] and
    // replies[0] stay in this process.
    if (!pipeAbove(commands) || !pipeAbove(replies)) {
        failure = "no pipes";
        return;
    }
    ChildOptions options;
    options.argv = headlessChromium(program, profileDir);
    // --remote-debugging-pipe makes the browser speak the protocol on descriptors 3 and 4 rather
    // than on a socket; about:blank gives it a first page.
    options.argv.insert(options.argv.end(), {"--remote-debugging-pipe", "about:blank"});
    options.unsetEnv = proxyVariables;
    // The browser talks a lot on standard error; a file never fills up.
    options.stdoutFile = profileDir + ".log";
    options.stderrToStdout = true;
    // Each pair maps a descriptor here to the number the child sees it under.
    options.passFds = {{commands[0], 3}, {replies[1], 4}};
    browser = std::make_unique<ChildProcess>();
    bool running = browser->start(options);
    // Closing the child's ends here lets a read of fromBrowserFd see end of file once the browser
    // exits, instead of waiting on a writer this process still holds.
    close(commands[0]);
    close(replies[1]);
    toBrowserFd = commands[1];
    fromBrowserFd = replies[0];
    if (!running) {
        failure = "cannot start " + program;
        return;
    }
    // There is no session yet, so creating and attaching go to the browser itself; the longer wait
    // allows for a slow first start.
    nlohmann::json created = call("Target.createTarget", {{"url", "about:blank"}}, 30000, true);
    if (!created.contains("targetId")) {
        failure = "no page: " + failure;
        return;
    }
    nlohmann::json attached =
        call("Target.attachToTarget", {{"targetId", created["targetId"]}, {"flatten", true}}, 10000, true);
    if (!attached.contains("sessionId")) {
        failure = "cannot attach to the page: " + failure;
        return;
    }
    // From here call() addresses the page, and started() turns true.
    sessionId = attached["sessionId"];
    // These domains make the page send the load, log, console and exception events that noteEvent
    // keeps; if one fails, clearing sessionId makes started() false while call()'s failure text
    // stays.
    for (const char *domain : {"Page.enable", "Runtime.enable", "Log.enable"})
        if (call(domain, nlohmann::json::object()).is_null()) {
            sessionId.clear();
            return;
        }
}

HeadlessBrowser::~HeadlessBrowser()
{
    // Browser.close goes out without waiting for its reply, and only while the child runs and the
    // pipe exists; stop() follows in any case.
    if (browser && browser->running() && toBrowserFd >= 0)
        send({{"id", nextId++}, {"method", "Browser.close"}});
    if (browser)
        browser->stop(SIGTERM, 5000);
    for (int fd : {toBrowserFd, fromBrowserFd})
        if (fd >= 0)
            close(fd);
}

bool HeadlessBrowser::send(const nlohmann::json &message)
{
    // The NUL byte ends the message on the pipe.
    std::string text = message.dump() + '\0';
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = write(toBrowserFd, text.data() + done, text.size() - done);
        // An interrupted write is retried; any other failure, or a write of nothing, counts as a
        // closed pipe.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            failure = "the browser's pipe is closed";
            return false;
        }
        // Partial writes advance done until the whole message, NUL included, is out.
        done += size_t(wrote);
    }
    return true;
}

nlohmann::json HeadlessBrowser::receive(int timeoutMs)
{
    const long long deadline = nowMs() + timeoutMs;
    for (;;) {
        // An earlier read may already hold a whole message, so pending is checked before waiting.
        size_t end = pending.find('\0');
        if (end != std::string::npos) {
            nlohmann::json message = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
            pending.erase(0, end + 1);
            // Text that does not parse becomes an empty object rather than null, so callers do not
            // take it for a timeout; its bytes up to the NUL are dropped either way.
            return message.is_discarded() ? nlohmann::json::object() : message;
        }
        long long left = deadline - nowMs();
        if (left <= 0)
            return nullptr;
        pollfd ready{fromBrowserFd, POLLIN, 0};
        // A timed-out or interrupted poll loops back to the deadline check, which returns null
        // once the time is up.
        if (poll(&ready, 1, int(left)) <= 0)
            continue;
        char buffer[65536];
        ssize_t got = read(fromBrowserFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failure = "the browser ended";
            return nullptr;
        }
        // One read can hold several messages or part of one; the rest waits in pending for the
        // next call.
        pending.append(buffer, size_t(got));
    }
}

void HeadlessBrowser::noteEvent(const nlohmann::json &event)
{
    // Events carry "method" and mostly "params"; a reply has no method and matches none of the
    // branches.
    const std::string method = event.value("method", "");
    const nlohmann::json &params = event.contains("params") ? event["params"] : nlohmann::json::object();
    // load() waits for this flag.
    if (method == "Page.loadEventFired") {
        loaded = true;
    } else if (method == "Log.entryAdded" && params["entry"].value("level", "") == "error") {
        errors.push_back(params["entry"].value("text", "") + " " + params["entry"].value("url", ""));
    } else if (method == "Runtime.exceptionThrown") {
        errors.push_back(params["exceptionDetails"].dump());
    } else if (method == "Runtime.consoleAPICalled" && params.value("type", "") == "error") {
        errors.push_back(params["args"].dump());
    }
}

nlohmann::json HeadlessBrowser::call(const std::string &method, const nlohmann::json &params, int timeoutMs,
                                     bool toBrowser)
{
    // Ids rise by one per message, so each reply can be matched to its own command.
    const int id = nextId++;
    nlohmann::json message{{"id", id}, {"method", method}, {"params", params}};
    // Without a sessionId the command goes to the browser; with it, to the attached page.
    if (!toBrowser)
        message["sessionId"] = sessionId;
    if (!send(message))
        return nullptr;
    const long long deadline = nowMs() + timeoutMs;
    for (;;) {
        // Each wait gets only what is left of one deadline, so events arriving in between do not
        // extend it.
        nlohmann::json reply = receive(int(std::max(0LL, deadline - nowMs())));
        if (reply.is_null()) {
            failure = method + ": no reply (" + failure + ")";
            return nullptr;
        }
        // Anything with another id is an event or some other command's reply; it is noted and the
        // wait goes on.
        if (reply.value("id", 0) != id) {
            noteEvent(reply);
            continue;
        }
        if (reply.contains("error")) {
            failure = method + ": " + reply["error"].dump();
            return nullptr;
        }
        // A success without "result" gives an empty object, which stays distinct from the null of
        // a failure.
        return reply.value("result", nlohmann::json::object());
    }
}

bool HeadlessBrowser::load(const std::string &url, int width, int height, bool mobile, int timeoutMs)
{
    // A deviceScaleFactor of 1 makes one CSS pixel one screenshot pixel; with mobile the page's
    // viewport meta is applied.
    nlohmann::json metrics{{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", mobile}};
    if (call("Emulation.setDeviceMetricsOverride", metrics).is_null())
        return false;
    // Errors and the load flag are reset before navigating, so only the new page's events are
    // kept.
    errors.clear();
    loaded = false;
    nlohmann::json navigated = call("Page.navigate", {{"url", url}});
    if (navigated.is_null())
        return false;
    // A navigation that fails comes back as a result with errorText, not as a protocol error, so
    // it is checked here.
    if (navigated.contains("errorText")) {
        failure = url + ": " + navigated["errorText"].get<std::string>();
        return false;
    }
    const long long deadline = nowMs() + timeoutMs;
    // Events are read until Page.loadEventFired sets loaded; each other event still passes through
    // noteEvent.
    while (!loaded) {
        nlohmann::json event = receive(int(std::max(0LL, deadline - nowMs())));
        if (event.is_null()) {
            failure = url + ": no load event (" + failure + ")";
            return false;
        }
        noteEvent(event);
    }
    return true;
}

nlohmann::json HeadlessBrowser::evaluate(const std::string &expression, int timeoutMs)
{
    nlohmann::json result = call(
        "Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}, timeoutMs);
    if (result.is_null())
        return nullptr;
    // A thrown exception arrives as a successful protocol reply carrying exceptionDetails.
    if (result.contains("exceptionDetails")) {
        failure = "evaluation failed: " + result["exceptionDetails"].dump();
        return nullptr;
    }
    // A value such as undefined has no "value" field and comes back as null.
    return result["result"].value("value", nlohmann::json());
}

std::string HeadlessBrowser::screenshot(int timeoutMs)
{
    nlohmann::json shot = call("Page.captureScreenshot", {{"format", "png"}}, timeoutMs);
    std::string png;
    // The image comes base64 encoded in "data"; a missing field or a bad encoding gives "".
    if (shot.is_null() || !base64Decode(shot.value("data", ""), &png))
        return "";
    return png;
}

}  // namespace kit
