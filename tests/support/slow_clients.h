// SlowClients: many connections to a server that never finish a request:
// half of them stay idle, half send one byte of a request line every few
// seconds. They come from many loopback source addresses (127.0.0.2 and up,
// all of which are this machine), so that a per-address limit of the server
// does not turn them away, and each one the server closes is opened again.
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
    int trickleIntervalMs = 3000;  // how often the trickling half sends its next byte
    bool reopen = true;            // open a new connection for each one the server closes
};

class SlowClients {
public:
    // Opens all connections (throws std::runtime_error when one cannot be
    // made) and keeps them going on a thread of its own.
    explicit SlowClients(const SlowClientOptions &options);
    ~SlowClients();  // closes them all
    SlowClients(const SlowClients &) = delete;
    SlowClients &operator=(const SlowClients &) = delete;

    int open() const { return openNow.load(); }            // connections open now
    long closedByServer() const { return closed.load(); }  // connections the server has ended so far
    long bytesSent() const { return sent.load(); }

private:
    struct Connection {
        int fd = -1;
        bool trickles = false;
        size_t nextByte = 0;  // into the request line it never finishes
        long long nextSendMs = 0;
    };
    int connect(int index);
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
