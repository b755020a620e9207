// The test HTTP server: an accepting thread, and a thread per connection that
// reads one request, records it and answers as its route says.
#include "support/loopback_http_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "support/http_response.h"
#include "support/loopback_ports.h"
#include "support/now_ms.h"

namespace kit {

namespace {

const int requestReadMs = 5000;  // the longest a client may take to send its request head
const int drainMs = 1000;        // the longest the server waits for a client to close after the answer
// Reading stops once the buffer reaches this size, but the last recv can add up to 4095 bytes
// more, so a head can come back as long as 69631 bytes.
const size_t requestLimit = 65536;

// Reads until the end of the request head, the client's close, the limit or
// the time-out.
std::string readRequest(int client, int stopFd)
{
    std::string request;
    // One deadline covers the whole head, so a client that trickles bytes is still cut off 5000 ms
    // after the first poll.
    long long deadline = nowMs() + requestReadMs;
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < requestLimit) {
        long long left = deadline - nowMs();
        pollfd fds[2] = {{client, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // The stop pipe is checked even when the poll succeeded, so a stop wins over client bytes
        // that are waiting too.
        if (left <= 0 || poll(fds, 2, int(left)) <= 0 || fds[1].revents)
            break;
        char buffer[4096];
        ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, size_t(n));
    }
    return request;
}

// "GET <target> HTTP/1.1"
std::string targetOf(const std::string &request)
{
    // The first two spaces must lie on the request line: "GET /a?b=1 HTTP/1.1" gives first 3 and
    // second 10, so the target is the 6 bytes "/a?b=1". Without a CRLF the whole text counts as
    // the line.
    size_t lineEnd = request.find("\r\n");
    size_t first = request.find(' ');
    if (first == std::string::npos || first > lineEnd)
        return "";
    size_t second = request.find(' ', first + 1);
    if (second == std::string::npos || second > lineEnd)
        return "";
    return request.substr(first + 1, second - first - 1);
}

// Sends while the client takes the bytes; false when it went away or the
// server stops (a client that reads nothing cannot hold the server up).
bool sendAll(int fd, const char *data, size_t size, int stopFd)
{
    for (size_t sent = 0; sent < size;) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        // Waits with no time limit; the wait ends when the client takes bytes, its socket reports
        // an error, or the stop byte arrives.
        if (poll(fds, 2, -1) < 0 || fds[1].revents)
            return false;
        // MSG_NOSIGNAL makes a write to a client that has gone fail with EPIPE instead of raising
        // SIGPIPE in the test process.
        ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(HttpReply defaultReply) : fallback(std::move(defaultReply))
{
    // Throws before the pipe exists. The acceptor starts last because it polls both the listener
    // and the pipe.
    listener = bindLoopback(64, &listenPort);
    if (pipe2(stopPipe, O_CLOEXEC) != 0) {
        close(listener);
        throw std::runtime_error("pipe failed");
    }
    acceptor = std::thread([this] { acceptConnections(); });
}

// The stop byte goes first so that every thread returns. The acceptor is joined before the list is
// walked because only it adds and erases entries. The pipe closes after every thread that polls it
// is joined.
LoopbackHttpServer::~LoopbackHttpServer()
{
    // One byte never read wakes every thread that polls the pipe.
    char stop = 1;
    (void)!write(stopPipe[1], &stop, 1);
    acceptor.join();
    for (Connection &connection : connections)
        connection.thread.join();
    close(listener);
    close(stopPipe[0]);
    close(stopPipe[1]);
}

HttpReply LoopbackHttpServer::notFound()
{
    HttpReply reply;
    reply.bytes = httpResponse("HTTP/1.1 404 Not Found", "not found\n",
                               {{"Connection", "close"}, {"Content-Type", "text/plain"}});
    return reply;
}

std::string LoopbackHttpServer::url() const
{
    return "http://127.0.0.1:" + std::to_string(listenPort);
}

void LoopbackHttpServer::route(const std::string &pathOrTarget, HttpReply reply)
{
    std::lock_guard<std::mutex> guard(lock);
    routes[pathOrTarget] = std::move(reply);
}

void LoopbackHttpServer::setDefault(HttpReply reply)
{
    std::lock_guard<std::mutex> guard(lock);
    fallback = std::move(reply);
}

std::vector<HttpRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> guard(lock);
    return received;
}

std::vector<std::string> LoopbackHttpServer::targets() const
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> found;
    for (const HttpRequest &request : received)
        found.push_back(request.target);
    return found;
}

size_t LoopbackHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return received.size();
}

bool LoopbackHttpServer::waitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock);
    // Returns true at once when count requests are already recorded, so a count of 0 always
    // succeeds.
    return arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return received.size() >= count; });
}

// Returns a copy, so a later route or setDefault cannot change an answer already under way.
// "/a?x=1" is tried as it is, then as "/a".
HttpReply LoopbackHttpServer::replyFor(const std::string &target) const
{
    std::lock_guard<std::mutex> guard(lock);
    auto exact = routes.find(target);
    if (exact != routes.end())
        return exact->second;
    auto byPath = routes.find(target.substr(0, target.find('?')));
    return byPath != routes.end() ? byPath->second : fallback;
}

bool LoopbackHttpServer::pause(int ms) const
{
    pollfd stop{stopPipe[0], POLLIN, 0};
    // Only the stop pipe is polled. A result of 0 means ms passed with no stop. With ms -1 it
    // waits for the stop and then returns false.
    return poll(&stop, 1, ms) == 0;
}

void LoopbackHttpServer::acceptConnections()
{
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // A serve thread sets done as its last step under this lock, so joining a done thread here
        // ends as soon as it returns.
        std::lock_guard<std::mutex> guard(lock);
        // The threads of connections that are over are joined as new ones come.
        for (auto at = connections.begin(); at != connections.end();) {
            if (at->done) {
                at->thread.join();
                at = connections.erase(at);
            } else {
                ++at;
            }
        }
        // A std::list keeps this element at the same address while others are erased. The pointer
        // serve gets stays valid until serve itself sets done.
        Connection &connection = connections.emplace_back();
        connection.thread = std::thread([this, client, &connection] { serve(client, &connection); });
    }
}

// An empty read (a close, a time-out or a stop before any byte) records nothing and just closes.
void LoopbackHttpServer::serve(int client, Connection *connection)
{
    HttpRequest request;
    request.raw = readRequest(client, stopPipe[0]);
    if (!request.raw.empty()) {
        request.target = targetOf(request.raw);
        {
            std::lock_guard<std::mutex> guard(lock);
            // The request is recorded before the reply is chosen, so waitForRequests wakes even
            // for a delayed or held answer.
            received.push_back(request);
        }
        arrived.notify_all();
        HttpReply reply = replyFor(request.target);
        std::string bytes = reply.make ? reply.make(request) : reply.bytes;
        bool answering = pause(reply.delayMs);
        // holdOpen waits for the stop, which makes answering false. Nothing is sent and the socket
        // is closed.
        if (reply.holdOpen)
            answering = pause(-1);
        // A pieceSize of 0 sends everything at once. With 10 bytes and pieceSize 4 the pieces are
        // 4, 4 and 2, each followed by pieceGapMs, the last one too.
        size_t piece = reply.pieceSize > 0 ? reply.pieceSize : bytes.size();
        for (size_t at = 0; answering && at < bytes.size(); at += piece) {
            answering = sendAll(client, bytes.data() + at, std::min(piece, bytes.size() - at), stopPipe[0]);
            if (reply.pieceSize > 0 && answering)
                answering = pause(reply.pieceGapMs);
        }
        // With a repeatCount of 0 the text is sent until sendAll fails, because the client has
        // gone or the server stops.
        for (size_t sent = 0;
             answering && !reply.repeat.empty() && (reply.repeatCount == 0 || sent < reply.repeatCount); ++sent)
            answering = sendAll(client, reply.repeat.data(), reply.repeat.size(), stopPipe[0]);
        if (answering && !(bytes.empty() && reply.repeat.empty())) {
            // Let the client read everything before the socket closes: a close
            // with unread input would reset the connection.
            shutdown(client, SHUT_WR);
            long long deadline = nowMs() + drainMs;
            char buffer[4096];
            // Client bytes are read and dropped until the client closes, drainMs pass or the
            // server stops.
            for (long long left = drainMs; left > 0; left = deadline - nowMs()) {
                pollfd fds[2] = {{client, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
                if (poll(fds, 2, int(left)) <= 0 || fds[1].revents || recv(client, buffer, sizeof buffer, 0) <= 0)
                    break;
            }
        }
    }
    // done is set last because the acceptor may join and erase this entry once it sees it.
    close(client);
    std::lock_guard<std::mutex> guard(lock);
    connection->done = true;
}

}  // namespace kit
