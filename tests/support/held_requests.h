// HeldRequests: many loopback connections that each send the same request
// bytes, as fast as the server takes them, and then stay open: to see what a
// server answers to each and what it holds for those it has not answered.
// They come from 127.0.0.2 and up, so many per address, so that a
// per-address limit of the server does not turn them away.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kit {

struct HeldRequestOptions {
    int port = 0;  // on 127.0.0.1
    int connections = 200;
    int perSourceAddress = 50;
    std::string request;    // sent as it is on each connection
    int timeoutMs = 20000;  // for opening them and sending every request
    int lingerMs = 300;     // after the last byte went out, for the server's answers and closes
    // Whole responses each connection should get: until each has them or has
    // ended, the wait goes on past lingerMs (up to timeoutMs), so that a
    // loaded machine's slow answers are not taken for missing ones.
    int awaitResponses = 0;
};

class HeldRequests {
public:
    // Opens every connection and sends each the request; returns once each
    // request has gone out whole or its connection has ended (and lingerMs
    // more), or after timeoutMs. Throws std::runtime_error when a connection
    // cannot be opened.
    explicit HeldRequests(const HeldRequestOptions &options);
    ~HeldRequests();  // closes those still open
    HeldRequests(const HeldRequests &) = delete;
    HeldRequests &operator=(const HeldRequests &) = delete;

    int open() const;            // connections the server has not ended
    int sentWhole() const;       // of those, the ones whose request went out whole
    int closedByServer() const;  // connections the server ended
    // The status of the first response on each connection that got one
    // (0 for those without): how many of each.
    std::map<int, int> statuses() const;
    // The whole responses that came, on all connections together.
    int responses() const;

private:
    struct Connection {
        int fd = -1;
        size_t sent = 0;
        bool ended = false;
        std::string received;
    };
    bool eachAnswered(int responses) const;

    std::vector<Connection> connections;
    size_t requestSize = 0;
};

}  // namespace kit
