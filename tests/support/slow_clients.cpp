// Slow and idle loopback clients.
#include "support/slow_clients.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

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
        connections[i].trickles = i % 2 == 1;
        // Spread the first bytes over the interval, as slow clients would be.
        connections[i].nextSendMs = start + (options.trickleIntervalMs * i) / std::max(1, options.connections);
        if (connect(i) < 0) {
            for (Connection &c : connections)
                if (c.fd >= 0)
                    close(c.fd);
            throw std::runtime_error("cannot open slow connection " + std::to_string(i));
        }
    }
    worker = std::thread([this] { run(); });
}

SlowClients::~SlowClients()
{
    stopping = true;
    if (worker.joinable())
        worker.join();
    for (Connection &c : connections)
        if (c.fd >= 0)
            close(c.fd);
}

int SlowClients::connect(int index)
{
    Connection &c = connections[index];
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(0x7F000002u + static_cast<uint32_t>(index / std::max(1, options.perSourceAddress)));
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(options.port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0) {
        close(fd);
        return -1;
    }
    c.fd = fd;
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
                ended = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || got > 0;
            }
            if (!ended && c.trickles && now >= c.nextSendMs) {
                char byte = slowRequest[c.nextByte % slowRequest.size()];
                if (send(c.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
                    ++sent;
                    ++c.nextByte;
                } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    ended = true;
                }
                c.nextSendMs = now + options.trickleIntervalMs;
            }
            if (ended) {
                close(c.fd);
                c.fd = -1;
                --openNow;
                ++closed;
                if (options.reopen)
                    connect(index[k]);
            }
        }
    }
}

}  // namespace kit
