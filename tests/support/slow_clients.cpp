// Slow and idle loopback clients.
#include "support/slow_clients.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_http_client.h"
#include "support/now_ms.h"

namespace kit {
namespace {

// A request line that never ends: the trickling clients send it byte by byte.
const std::string slowRequest = "GET /getXML.php?group=1&limit=10&padding=" + std::string(4000, 'x');

}  // namespace

SlowClients::SlowClients(const SlowClientOptions &options) : options(options), connections(options.connections)
{
    long long start = nowMs();
    for (int i = 0; i < options.connections; ++i) {
        // Odd indices trickle, so with trickle on 1000 connections give 500 trickling and 500
        // idle.
        connections[i].trickles = options.trickle && i % 2 == 1;
        // Spread the first bytes over the interval, as slow clients would be.
        connections[i].nextSendMs = start + (options.trickleIntervalMs * i) / std::max(1, options.connections);
        // The result is not checked here: a failed connect leaves fd at -1, which the check after
        // the wait loop handles.
        connect(i);
    }
    // Every connect is under way; each ends connected, refused, or cut off
    // by the deadline.
    std::vector<pollfd> pending;
    std::vector<int> index;
    const long long deadline = start + options.openTimeoutMs;
    for (;;) {
        pending.clear();
        index.clear();
        for (size_t i = 0; i < connections.size(); ++i)
            if (connections[i].fd >= 0 && !connections[i].connected) {
                pending.push_back({connections[i].fd, POLLOUT, 0});
                index.push_back(int(i));
            }
        long long left = deadline - nowMs();
        if (pending.empty() || left <= 0)
            break;
        // Each wait is at most 100 ms so the deadline is rechecked even when no socket becomes
        // ready.
        poll(pending.data(), pending.size(), int(std::min(left, 100LL)));
        for (size_t k = 0; k < pending.size(); ++k) {
            if (pending[k].revents == 0)
                continue;
            Connection &c = connections[index[k]];
            int error = 0;
            socklen_t size = sizeof error;
            // Becoming writable does not mean the connect succeeded; SO_ERROR tells whether it
            // did.
            c.connected = getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            if (!c.connected) {
                close(c.fd);
                c.fd = -1;
                --openNow;
            }
        }
    }
    // Sockets still connecting at the deadline are closed; with requireAll, any missing connection
    // closes all and throws before the worker exists, so there is no thread to join.
    for (size_t i = 0; i < connections.size(); ++i) {
        Connection &c = connections[i];
        if (c.fd >= 0 && !c.connected) {
            close(c.fd);
            c.fd = -1;
            --openNow;
        }
        if (c.fd < 0 && options.requireAll) {
            closeAll();
            throw std::runtime_error("cannot open slow connection " + std::to_string(i));
        }
    }
    // The worker starts only after setup and from then on is the only code that touches
    // connections until the destructor joins it.
    worker = std::thread([this] { run(); });
}

SlowClients::~SlowClients()
{
    // The worker sees stopping within one 50 ms poll; joining before closeAll keeps it from using
    // descriptors while they are being closed.
    stopping = true;
    if (worker.joinable())
        worker.join();
    closeAll();
}

void SlowClients::closeAll()
{
    for (Connection &c : connections)
        if (c.fd >= 0)
            close(c.fd);
}

int SlowClients::connect(int index)
{
    Connection &c = connections[index];
    // The source is picked by 2 + index / perSourceAddress: with 50 per address, indices 0–49 get
    // 2 and 50–99 get 3.
    int fd = connectLoopback(options.port, loopbackAddress(2 + uint32_t(index / std::max(1, options.perSourceAddress))),
                             true);
    if (fd < 0)
        return -1;
    c.fd = fd;
    c.connected = false;
    // nextByte is reset, so a reopened connection sends the request line from its beginning again.
    c.nextByte = 0;
    ++openNow;
    return fd;
}

void SlowClients::run()
{
    std::vector<pollfd> polled;
    std::vector<int> index;
    while (!stopping) {
        polled.clear();
        index.clear();
        for (size_t i = 0; i < connections.size(); ++i) {
            if (connections[i].fd < 0)
                continue;
            polled.push_back({connections[i].fd, POLLIN, 0});
            index.push_back(static_cast<int>(i));
        }
        // The 50 ms timeout bounds how long a stop request waits.
        poll(polled.data(), polled.size(), 50);
        long long now = nowMs();
        for (size_t k = 0; k < polled.size(); ++k) {
            Connection &c = connections[index[k]];
            bool ended = false;
            if (polled[k].revents != 0) {
                // The server answered (a refusal) or closed: either way this
                // connection is over.
                char buffer[4096];
                ssize_t got = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                // Any readiness ends the connection, whether data, end of stream or an error; only
                // EAGAIN or EWOULDBLOCK keeps it open.
                ended = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || got > 0;
            }
            if (!ended && c.trickles && now >= c.nextSendMs) {
                // The modulo starts the line over once every byte has been sent, so a trickler
                // never runs out.
                char byte = slowRequest[c.nextByte % slowRequest.size()];
                if (send(c.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
                    ++sent;
                    ++c.nextByte;
                } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    ended = true;
                }
                // The next byte is scheduled one interval on, even when this send hit EAGAIN.
                c.nextSendMs = now + options.trickleIntervalMs;
            }
            if (ended) {
                close(c.fd);
                c.fd = -1;
                --openNow;
                ++closed;
                // A reopen that fails leaves fd at -1, and that slot is skipped from then on.
                if (options.reopen)
                    connect(index[k]);
            }
        }
    }
}

}  // namespace kit
