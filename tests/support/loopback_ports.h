// Loopback ports for tests of clients: a listening socket at a free port, a
// port that nothing listens on, and one whose connects hang.
#pragma once

#include <string>

namespace kit {

// A TCP socket bound to 127.0.0.1 at a free port, which goes to *port, and
// listening with that backlog unless backlog < 0; throws std::runtime_error
// when it cannot be made.
int bindLoopback(int backlog, int *port);

// A loopback port that nothing listens on: connects to it are refused.
int unusedLoopbackPort();

// A loopback port that listens but never accepts, with its queue full: a
// connect to it neither succeeds nor fails until the client gives up.
class HangingPort {
public:
    HangingPort();
    ~HangingPort();
    HangingPort(const HangingPort &) = delete;
    HangingPort &operator=(const HangingPort &) = delete;

    int port() const { return listenPort; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(listenPort); }

private:
    int listener = -1;
    int filler = -1;  // the connection that fills the queue
    int listenPort = 0;
};

}  // namespace kit
