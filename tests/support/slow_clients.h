// SlowClients: many connections to a server that never finish a request:
// half of them stay idle, half send one byte of a request line every few
// seconds (or all stay idle). They come from many loopback source addresses
// (127.0.0.2 and up, all of which are this machine), so that a per-address
// limit of the server does not turn them away, and each one the server
// closes is opened again. No connect blocks: a server that stops accepting
// costs them time only up to the deadline for opening them.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kit {

struct SlowClientOptions {
    int port = 0;  // on 127.0.0.1
    int connections = 1000;
    int perSourceAddress = 50;     // connections from each of 127.0.0.2, 127.0.0.3, ...
    bool trickle = true;           // half of them trickle; with false every one stays idle
    int trickleIntervalMs = 3000;  // how often the trickling half sends its next byte
    bool reopen = true;            // open a new connection for each one the server closes
    int openTimeoutMs = 10000;     // for opening them all at the start
    bool requireAll = true;        // throw when one cannot be opened in that time; else go on without it
};

class SlowClients {
public:
    // Opens all connections (throws std::runtime_error when one cannot be
    // made in time, if all are required) and keeps them going on a thread of
    // its own.
    explicit SlowClients(const SlowClientOptions &options);
    ~SlowClients();  // closes them all
    SlowClients(const SlowClients &) = delete;
    SlowClients &operator=(const SlowClients &) = delete;

    int open() const { return openNow.load(); }            // connections open now (reopened ones from their connect on)
    long closedByServer() const { return closed.load(); }  // connections the server has ended so far
    long bytesSent() const { return sent.load(); }

private:
    struct Connection {
        int fd = -1;
        bool connected = false;  // its connect has completed (watched while they are opened)
        bool trickles = false;
        size_t nextByte = 0;  // into the request line it never finishes
        long long nextSendMs = 0;
    };
    int connect(int index);
    void closeAll();
    void run();

    SlowClientOptions options;
    std::vector<Connection> connections;
    std::atomic<bool> stopping{false};
    std::atomic<int> openNow{0};
    std::atomic<long> closed{0};
    std::atomic<long> sent{0};
    std::thread worker;
};

}  // namespace kit
