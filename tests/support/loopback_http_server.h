// LoopbackHttpServer: an HTTP server on 127.0.0.1 for tests and benchmarks.
// It answers each request with the raw bytes its route gives (canned, or
// made by a handler from the request), optionally after a delay, in paced
// pieces or followed by a repeated text, and records every request as it arrived. Each connection gets its
// own thread and carries one request; the server closes it after answering.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kit {

struct HttpRequest {
    std::string raw;     // the bytes read: the head, and whatever came with it
    std::string target;  // from the request line, as sent ("/getXML.php?group=3&limit=10")
    std::string path() const { return target.substr(0, target.find('?')); }
};

// How the server answers a request.
struct HttpReply {
    HttpReply() = default;
    // Canned bytes, sent after delayMs.
    HttpReply(std::string replyBytes, int delay = 0) : bytes(std::move(replyBytes)), delayMs(delay) {}

    // The bytes sent, as they are; empty: the connection is closed without an
    // answer.
    std::string bytes;
    // When set, makes the bytes for each request instead.
    std::function<std::string(const HttpRequest &)> make;
    int delayMs = 0;        // the pause between reading the request and answering
    size_t pieceSize = 0;   // > 0: the bytes go out in pieces of this size ...
    int pieceGapMs = 0;     // ... with this pause after each
    bool holdOpen = false;  // no answer: the connection stays open until the server stops
    // After the bytes, this text again and again: repeatCount times, or with
    // repeatCount 0 until the client goes away. A body of any size (or none
    // that ends) without holding it in memory.
    std::string repeat;
    size_t repeatCount = 0;
};

class LoopbackHttpServer {
public:
    // Listens on 127.0.0.1 at a free port at once. Requests no route matches
    // get defaultReply, a 404 "Not Found" unless given.
    explicit LoopbackHttpServer(HttpReply defaultReply = notFound());
    ~LoopbackHttpServer();  // closes every connection and waits for its threads
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    int port() const { return listenPort; }
    std::string url() const;  // "http://127.0.0.1:PORT", no trailing slash

    // The answer for requests whose target is pathOrTarget, or, failing an
    // exact match, whose path (the target up to '?') is.
    void route(const std::string &pathOrTarget, HttpReply reply);
    void setDefault(HttpReply reply);

    std::vector<HttpRequest> requests() const;
    std::vector<std::string> targets() const;  // the requests' targets, in order
    size_t requestCount() const;
    // Waits until at least count requests have arrived; false after timeoutMs.
    bool waitForRequests(size_t count, int timeoutMs) const;

    static HttpReply notFound();

private:
    struct Connection {
        std::thread thread;
        bool done = false;
    };

    void acceptConnections();
    void serve(int client, Connection *connection);
    HttpReply replyFor(const std::string &target) const;
    bool pause(int ms) const;  // false when the server stops meanwhile

    int listener = -1;
    int stopPipe[2] = {-1, -1};
    int listenPort = 0;
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::map<std::string, HttpReply> routes;
    HttpReply fallback;
    std::vector<HttpRequest> received;
    std::list<Connection> connections;  // guarded by lock
    std::thread acceptor;
};

}  // namespace kit
