// Connections that send a request and stay open.
#include "support/held_requests.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_http_client.h"
#include "support/now_ms.h"

namespace kit {

HeldRequests::HeldRequests(const HeldRequestOptions &options)
    : connections(size_t(options.connections)),
      requestSize(options.request.size())
{
    for (size_t i = 0; i < connections.size(); ++i) {
        connections[i].fd = connectLoopback(
            options.port, loopbackAddress(2 + uint32_t(i / size_t(std::max(1, options.perSourceAddress)))), true);
        if (connections[i].fd < 0) {
            // The connections already open are closed before throwing, since no destructor runs
            // for a constructor that throws.
            for (Connection &c : connections)
                if (c.fd >= 0)
                    close(c.fd);
            throw std::runtime_error("cannot open held connection " + std::to_string(i));
        }
    }
    const long long deadline = nowMs() + options.timeoutMs;
    long long lingerUntil = -1;  // once every request has gone out or its connection ended
    std::vector<pollfd> polled;
    std::vector<size_t> index;
    // Past timeoutMs the loop always ends; before that it ends only once lingering has begun,
    // lingerMs has passed and each connection has its awaited responses or has ended.
    while (nowMs() < deadline && (lingerUntil < 0 || nowMs() < lingerUntil || !eachAnswered(options.awaitResponses))) {
        polled.clear();
        index.clear();
        bool sending = false;
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection &c = connections[i];
            if (c.ended)
                continue;
            // Only connections with request bytes left ask for POLLOUT; the others wait only to
            // read.
            bool more = c.sent < requestSize;
            sending = sending || more;
            polled.push_back({c.fd, short(POLLIN | (more ? POLLOUT : 0)), 0});
            index.push_back(i);
        }
        // The linger time starts once, on the first round in which no open connection has anything
        // left to send.
        if (!sending && lingerUntil < 0)
            lingerUntil = nowMs() + options.lingerMs;
        // Every connection has ended, so nothing more can arrive.
        if (polled.empty())
            break;
        // The 50 ms cap makes the loop recheck the deadline and linger time even when no socket is
        // ready.
        poll(polled.data(), polled.size(), 50);
        for (size_t k = 0; k < polled.size(); ++k) {
            Connection &c = connections[index[k]];
            // An answer first: a server that refuses a request may close
            // while it is still being sent.
            if (polled[k].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[4096];
                ssize_t got;
                // Reads until the socket is drained; MSG_DONTWAIT keeps the last, empty read from
                // blocking.
                while ((got = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
                    c.received.append(buffer, size_t(got));
                // recv returning 0 is the server's close; any error other than would-block or
                // interrupt also ends the connection.
                if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    c.ended = true;
                // A connection that had input is not written to in the same round.
                continue;
            }
            if (polled[k].revents & POLLOUT) {
                // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; each send
                // resumes at c.sent after a partial one.
                ssize_t n =
                    send(c.fd, options.request.data() + c.sent, requestSize - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    c.sent += size_t(n);
                } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    // Closed while it was sent: what the server answered
                    // before it closed is still there to read.
                    char buffer[4096];
                    for (ssize_t got; (got = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                        c.received.append(buffer, size_t(got));
                    c.ended = true;
                }
            }
        }
    }
}

HeldRequests::~HeldRequests()
{
    for (Connection &c : connections)
        if (c.fd >= 0)
            close(c.fd);
}

int HeldRequests::open() const
{
    // ended is set only when the server closed or a read or write failed.
    return int(std::count_if(connections.begin(), connections.end(), [](const Connection &c) { return !c.ended; }));
}

int HeldRequests::sentWhole() const
{
    return int(std::count_if(connections.begin(), connections.end(),
                             [this](const Connection &c) { return !c.ended && c.sent == requestSize; }));
}

bool HeldRequests::eachAnswered(int responses) const
{
    // Zero asks for no responses, so the wait never runs past lingerMs.
    if (responses <= 0)
        return true;
    return std::all_of(connections.begin(), connections.end(), [responses](const Connection &c) {
        // Only whole responses count, parsed as if still open, and an ended connection counts as
        // answered since nothing more will come.
        return c.ended || httpResponses(c.received, false).size() >= size_t(responses);
    });
}

int HeldRequests::closedByServer() const
{
    // Connections are never reopened, so those not open are the ones that ended.
    return int(connections.size()) - open();
}

std::map<int, int> HeldRequests::statuses() const
{
    std::map<int, int> counts;
    for (const Connection &c : connections) {
        // For an ended connection its bytes run to the close, so a response framed by the close
        // counts too.
        std::vector<HttpResponse> responses = httpResponses(c.received, c.ended);
        // Only the first response's status counts for each connection; a connection without a
        // whole one counts under 0.
        ++counts[responses.empty() ? 0 : responses.front().status];
    }
    return counts;
}

int HeldRequests::responses() const
{
    size_t count = 0;
    for (const Connection &c : connections)
        count += httpResponses(c.received, c.ended).size();
    return int(count);
}

}  // namespace kit
