// HeadlessBrowser: Chromium without a screen, driven over its debugging
// protocol on a pair of pipes, so a test can load pages at any viewport size
// and measure what the browser laid out (pages whose policy forbids script
// still answer the protocol's evaluations).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.h"

namespace kit {

// Chromium's command line for a run without a screen, with its profile in
// `profileDir` and nothing fetched but the pages asked for: the program and
// its flags, to which a caller adds its own.
std::vector<std::string> headlessChromium(const std::string &program, const std::string &profileDir);

class HeadlessBrowser {
public:
    // Starts `program` (Debian's chromium) with its profile in `profileDir`
    // and opens one page; started() says whether that worked, error() why not.
    HeadlessBrowser(const std::string &program, const std::string &profileDir);
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser &) = delete;
    HeadlessBrowser &operator=(const HeadlessBrowser &) = delete;

    bool started() const { return !sessionId.empty(); }
    const std::string &error() const { return failure; }

    // Loads the address with a viewport of width x height CSS pixels, as a
    // phone when `mobile` (the page's viewport meta counts), and waits for its
    // load event. False after timeoutMs; error() says why.
    bool load(const std::string &url, int width, int height, bool mobile, int timeoutMs = 15000);
    // The value of a JavaScript expression in the loaded page, as JSON (a
    // promise is awaited); null when it fails, and error() says why.
    nlohmann::json evaluate(const std::string &expression, int timeoutMs = 10000);
    // The viewport as a PNG, "" when that fails.
    std::string screenshot(int timeoutMs = 10000);
    // What the page reported as errors since the last load: console errors,
    // uncaught exceptions, refused loads (a policy's refusals among them).
    const std::vector<std::string> &pageErrors() const { return errors; }

    // One protocol command to the page (or to the browser when `toBrowser`);
    // its "result", or null on an error or after timeoutMs.
    nlohmann::json call(const std::string &method, const nlohmann::json &params, int timeoutMs = 10000,
                        bool toBrowser = false);

private:
    bool send(const nlohmann::json &message);
    // The next message, or null after timeoutMs.
    nlohmann::json receive(int timeoutMs);
    // Keeps what the page reports as errors.
    void noteEvent(const nlohmann::json &event);

    std::unique_ptr<ChildProcess> browser;
    int toBrowserFd = -1;
    int fromBrowserFd = -1;
    std::string pending;  // bytes read after the last whole message
    int nextId = 1;
    std::string sessionId;
    std::string failure;
    bool loaded = false;
    std::vector<std::string> errors;
};

}  // namespace kit
