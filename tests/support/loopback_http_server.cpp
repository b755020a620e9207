// The test HTTP server: one connection at a time, one request per connection.
#include "loopback_http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {
bool sendAll(int fd, const std::string &data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

int listenOnLoopback(int &port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("bind on 127.0.0.1 failed");
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}
}  // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    fallback.status = 404;
    fallback.reason = "Not Found";
    fallback.body = "not found\n";
    listener = listenOnLoopback(listenPort);
    if (::listen(listener, 16) != 0 || ::pipe2(stopPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("listen failed");
    worker = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    char stop = 1;
    (void)!::write(stopPipe[1], &stop, 1);
    worker.join();
    ::close(listener);
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
}

std::string LoopbackHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(listenPort);
}

void LoopbackHttpServer::route(const std::string &pathOrTarget, const Reply &reply)
{
    std::lock_guard<std::mutex> guard(lock);
    routes[pathOrTarget] = reply;
}

void LoopbackHttpServer::setDefault(const Reply &reply)
{
    std::lock_guard<std::mutex> guard(lock);
    fallback = reply;
}

std::vector<std::string> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> guard(lock);
    return received;
}

bool LoopbackHttpServer::waitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock);
    return arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return received.size() >= count; });
}

int LoopbackHttpServer::unusedPort()
{
    int port = 0;
    int fd = listenOnLoopback(port);
    ::close(fd);  // bound but never listening: connections are refused
    return port;
}

LoopbackHttpServer::Reply LoopbackHttpServer::replyFor(const std::string &target) const
{
    std::lock_guard<std::mutex> guard(lock);
    auto exact = routes.find(target);
    if (exact != routes.end())
        return exact->second;
    auto byPath = routes.find(target.substr(0, target.find('?')));
    return byPath != routes.end() ? byPath->second : fallback;
}

void LoopbackHttpServer::serve()
{
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        answer(client);
        ::close(client);
    }
}

void LoopbackHttpServer::answer(int client)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd fd{client, POLLIN, 0};
        if (::poll(&fd, 1, 5000) <= 0)
            return;
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, size_t(n));
    }
    // "GET <target> HTTP/1.1"
    size_t first = request.find(' ');
    size_t second = first == std::string::npos ? first : request.find(' ', first + 1);
    std::string target = second == std::string::npos ? "" : request.substr(first + 1, second - first - 1);
    {
        std::lock_guard<std::mutex> guard(lock);
        received.push_back(target);
    }
    arrived.notify_all();

    Reply reply = replyFor(target);
    if (reply.delayMs > 0) {
        pollfd stop{stopPipe[0], POLLIN, 0};
        if (::poll(&stop, 1, reply.delayMs) > 0)
            return;  // the server is going away
    }
    if (reply.closeWithoutAnswer)
        return;
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    head += "Connection: close\r\nContent-Type: text/xml\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += reply.chunked ? "Transfer-Encoding: chunked\r\n"
                          : "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += "\r\n";
    if (!sendAll(client, head))
        return;
    size_t piece = reply.pieceSize > 0 ? size_t(reply.pieceSize) : std::max<size_t>(reply.body.size(), 1);
    for (size_t at = 0; at < reply.body.size(); at += piece) {
        std::string part = reply.body.substr(at, piece);
        if (reply.chunked) {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", part.size());
            part = size + part + "\r\n";
        }
        if (!sendAll(client, part))
            return;
        if (reply.pieceSize > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (reply.chunked)
        sendAll(client, "0\r\n\r\n");
    ::shutdown(client, SHUT_WR);
    // Let the client read everything before the socket closes.
    pollfd fd{client, POLLIN, 0};
    while (::poll(&fd, 1, 1000) > 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) {
    }
}
