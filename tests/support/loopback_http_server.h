// A scriptable HTTP server on 127.0.0.1 for tests: answers each path with a given
// status line and body, can wait before answering or hang up without an answer,
// and records the request targets it received. Runs in its own thread.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class LoopbackHttpServer {
public:
    struct Reply {
        int status = 200;
        std::string reason = "OK";
        std::string body;
        int delayMs = 0;                                           // wait this long after the request before answering
        bool closeWithoutAnswer = false;                           // hang up after reading the request
        bool chunked = false;                                      // send the body with chunked transfer encoding
        int pieceSize = 0;                                         // > 0: write the body in pieces of this size
        std::vector<std::pair<std::string, std::string>> headers;  // extra header fields
    };

    LoopbackHttpServer();  // listens on an ephemeral port at once
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    int port() const { return listenPort; }
    std::string baseUrl() const;  // "http://127.0.0.1:<port>", no trailing slash

    // The answer for requests whose path (the target before any '?') is path; an
    // exact target (with query) takes precedence. Others get the default reply,
    // 404 "Not Found" unless set.
    void route(const std::string &pathOrTarget, const Reply &reply);
    void setDefault(const Reply &reply);

    // Request targets received so far, as sent ("/getXML.php?group=3&limit=10").
    std::vector<std::string> requests() const;
    bool waitForRequests(size_t count, int timeoutMs) const;

    // A loopback port that nothing listens on (bound, read and closed again).
    static int unusedPort();

private:
    void serve();
    void answer(int client);
    Reply replyFor(const std::string &target) const;

    int listener = -1;
    int stopPipe[2] = {-1, -1};
    int listenPort = 0;
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::map<std::string, Reply> routes;
    Reply fallback;
    std::vector<std::string> received;
    std::thread worker;
};
