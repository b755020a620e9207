// Loopback connections from chosen source addresses, raw HTTP exchanges
// over them, and connections kept open.
#include "support/loopback_http_client.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/now_ms.h"

namespace kit {

namespace {

// The value of a header field in a response head ("" when it is missing),
// its name matched without regard to case.
std::string headerValue(const std::string &head, const char *name)
{
    const size_t nameLength = std::string(name).size();
    // The search starts after the first CRLF, so the status line is never taken for a field.
    for (size_t line = head.find("\r\n"); line != std::string::npos && line + 2 < head.size();) {
        size_t start = line + 2;
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos)
            end = head.size();
        // The name must be followed directly by a colon, so looking for "Content-Length" does not
        // match a line "Content-Lengths: 5".
        if (end - start > nameLength && head[start + nameLength] == ':' &&
            strncasecmp(head.c_str() + start, name, nameLength) == 0) {
            // Blanks around the value are trimmed; a value of blanks only gives "".
            size_t value = head.find_first_not_of(" \t", start + nameLength + 1);
            size_t last = head.find_last_not_of(" \t", end - 1);
            return value == std::string::npos || value > last ? std::string() : head.substr(value, last + 1 - value);
        }
        // The loop ends at the last line, or when no CRLF follows.
        line = end < head.size() ? end : std::string::npos;
    }
    return "";
}

// The chunked body starting at `at`: its text into body and the offset after
// its last chunk and trailer, or npos while it is not all there.
size_t chunkedEnd(const std::string &bytes, size_t at, std::string &body)
{
    for (;;) {
        size_t lineEnd = bytes.find("\r\n", at);
        if (lineEnd == std::string::npos)
            return std::string::npos;
        char *end = nullptr;
        // strtoul stops at the first character that is not hex, so an extension after ';' is
        // ignored: "1a;x\r\n" means 26 bytes.
        unsigned long size = std::strtoul(bytes.c_str() + at, &end, 16);
        if (end == bytes.c_str() + at)
            return std::string::npos;  // not a chunk size: never complete
        if (size == 0) {
            // Trailer fields, if any, then an empty line.
            size_t blank = bytes.find("\r\n\r\n", lineEnd);
            // Without trailer fields the body ends with "0\r\n\r\n", right after the size line's
            // CRLF.
            if (bytes.compare(lineEnd, 4, "\r\n\r\n") == 0)
                return lineEnd + 4;
            return blank == std::string::npos ? std::string::npos : blank + 4;
        }
        // A chunk is whole only with its size line, its data and its closing CRLF:
        // "5\r\nhello\r\n" needs all 10 bytes.
        if (bytes.size() < lineEnd + 2 + size + 2)
            return std::string::npos;
        body.append(bytes, lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
}

bool hasNoBody(int status)
{
    // These statuses never carry a body, whatever their header fields say.
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

}  // namespace

std::string loopbackAddress(uint32_t offset)
{
    uint32_t address = 0x7F000000u + (offset & 0x00FFFFFFu);
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

int connectLoopback(int port, const std::string &source, bool nonBlocking)
{
    return connectTcp("127.0.0.1", port, source, nonBlocking);
}

int connectTcp(const std::string &host, int port, const std::string &source, bool nonBlocking)
{
    sockaddr_storage from{};
    sockaddr_storage to{};
    socklen_t length = 0;
    // A colon in host means an IPv6 literal; anything else is read as IPv4.
    const int family = host.find(':') == std::string::npos ? AF_INET : AF_INET6;
    if (family == AF_INET) {
        auto &to4 = reinterpret_cast<sockaddr_in &>(to);
        auto &from4 = reinterpret_cast<sockaddr_in &>(from);
        to4.sin_family = from4.sin_family = AF_INET;
        to4.sin_port = htons(uint16_t(port));
        length = sizeof(sockaddr_in);
        // Host and source must be numeric addresses; anything else fails with EINVAL before a
        // socket is made.
        if (inet_pton(AF_INET, host.c_str(), &to4.sin_addr) != 1 ||
            (!source.empty() && inet_pton(AF_INET, source.c_str(), &from4.sin_addr) != 1)) {
            errno = EINVAL;
            return -1;
        }
    } else {
        auto &to6 = reinterpret_cast<sockaddr_in6 &>(to);
        auto &from6 = reinterpret_cast<sockaddr_in6 &>(from);
        to6.sin6_family = from6.sin6_family = AF_INET6;
        to6.sin6_port = htons(uint16_t(port));
        length = sizeof(sockaddr_in6);
        if (inet_pton(AF_INET6, host.c_str(), &to6.sin6_addr) != 1 ||
            (!source.empty() && inet_pton(AF_INET6, source.c_str(), &from6.sin6_addr) != 1)) {
            errno = EINVAL;
            return -1;
        }
    }
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0)
        return -1;
    // The port is picked at connect, where the kernel may reuse one whose
    // earlier connection is waiting out its close: tens of thousands of short
    // connections from one address would run out of ports otherwise.
    int on = 1;
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    // An empty source leaves the local address to the kernel.
    int rc = source.empty() ? 0 : bind(fd, reinterpret_cast<sockaddr *>(&from), length);
    if (rc == 0) {
        // A blocking connect is retried after a signal; a non-blocking one returns at once,
        // usually with EINPROGRESS.
        do
            rc = connect(fd, reinterpret_cast<sockaddr *>(&to), length);
        while (rc != 0 && errno == EINTR && !nonBlocking);
    }
    // EINPROGRESS on a non-blocking socket is not a failure; the caller learns the outcome by
    // polling for writability.
    if (rc != 0 && !(nonBlocking && errno == EINPROGRESS)) {
        // errno is saved across close so that the caller sees the connect's own error.
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::vector<HttpResponse> httpResponses(const std::string &bytes, bool closed)
{
    std::vector<HttpResponse> responses;
    // Responses are parsed one after another from `at`, as they follow each other on one
    // persistent connection.
    for (size_t at = 0; at < bytes.size();) {
        size_t blank = bytes.find("\r\n\r\n", at);
        // Parsing stops at bytes that do not start a response, or at a head not yet ended by its
        // blank line.
        if (bytes.compare(at, 7, "HTTP/1.") != 0 || blank == std::string::npos)
            break;
        HttpResponse response;
        response.head = bytes.substr(at, blank + 4 - at);
        // The status is the number after the first space: "HTTP/1.1 304 Not Modified" gives 304.
        response.status = std::atoi(response.head.c_str() + response.head.find(' ') + 1);
        size_t bodyAt = blank + 4;
        size_t next;
        std::string length = headerValue(response.head, "Content-Length");
        // The framing is chosen in this order: a status without body, chunked, Content-Length,
        // else the close.
        if (hasNoBody(response.status)) {
            next = bodyAt;
        } else if (strcasecmp(headerValue(response.head, "Transfer-Encoding").c_str(), "chunked") == 0) {
            next = chunkedEnd(bytes, bodyAt, response.body);
        } else if (!length.empty()) {
            size_t size = std::strtoul(length.c_str(), nullptr, 10);
            // With Content-Length 5 and only 3 body bytes so far, next is npos and the scan stops.
            next = bytes.size() - bodyAt >= size ? bodyAt + size : std::string::npos;
            if (next != std::string::npos)
                response.body = bytes.substr(bodyAt, size);
        } else {
            // Without a length the body is whole only once the connection has closed, and it runs
            // to the end of the bytes.
            if (!closed)
                break;
            next = bytes.size();
            response.body = bytes.substr(bodyAt);
        }
        // An incomplete response is left out, and so is everything after it.
        if (next == std::string::npos)
            break;
        responses.push_back(std::move(response));
        at = next;
    }
    return responses;
}

namespace {

// Sends request on fd and reads into result until it has `responses` whole
// responses (0: until the close), the close, or the deadline.
void sendAndRead(int fd, const std::string &request, size_t responses, long long deadline, HttpResult &result)
{
    size_t sent = 0;
    bool done = false;
    while (!done) {
        long long left = deadline - nowMs();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        // POLLOUT is asked for only while request bytes remain to be sent.
        pollfd polled{fd, short(POLLIN | (sent < request.size() ? POLLOUT : 0)), 0};
        // A timed-out or interrupted poll goes back to the deadline check, which sets timedOut.
        if (poll(&polled, 1, int(left)) <= 0)
            continue;
        if (polled.revents & POLLOUT) {
            ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
                // connected records that bytes moved, which shows the connection was made.
                result.connected = true;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // Refused, or reset before the request went out: a reply the
                // server sent before it closed is still there to read.
                char buffer[65536];
                for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                    result.received.append(buffer, size_t(got));
                result.closed = true;
                done = true;
            }
        }
        if (!done && (polled.revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[65536];
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                result.connected = true;
                result.received.append(buffer, size_t(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // A close (recv 0) shows the connection had been made; a failed read does not.
                result.connected = result.connected || n == 0;
                result.closed = true;
                done = true;
            }
        }
        // Only whole responses count here, parsed as if still open, since more bytes may follow;
        // responses 0 reads until the close or the deadline.
        if (!done && responses > 0 && httpResponses(result.received, false).size() >= responses)
            done = true;
    }
    // The final parse passes closed, so a body ended by the close counts as whole.
    result.responses = httpResponses(result.received, result.closed);
}

}  // namespace

HttpResult httpExchange(int port, const std::string &request, int timeoutMs, ReadUntil until, const std::string &source,
                        const std::string &host)
{
    HttpResult result;
    const long long deadline = nowMs() + timeoutMs;
    int fd = connectTcp(host, port, source, true);
    // A failed connect gives a result with connected false and no responses.
    if (fd < 0)
        return result;
    sendAndRead(fd, request, until == ReadUntil::FirstResponse ? 1 : 0, deadline, result);
    close(fd);
    // Bytes past the first response may have come in the same read; FirstResponse keeps only the
    // first.
    if (until == ReadUntil::FirstResponse && result.responses.size() > 1)
        result.responses.resize(1);
    return result;
}

HttpConnection::HttpConnection(int port, const std::string &source) : fd(connectLoopback(port, source, true)) {}

HttpConnection::~HttpConnection()
{
    if (fd >= 0)
        close(fd);
}

HttpResult HttpConnection::exchange(const std::string &request, size_t responses, int timeoutMs)
{
    // After the server closed, or without a socket, the earlier result comes back unchanged.
    if (fd < 0 || so_far.closed)
        return so_far;
    // Bytes received accumulate across exchanges and responses are parsed again from all of them;
    // only timedOut restarts for each.
    so_far.timedOut = false;
    sendAndRead(fd, request, responses, nowMs() + timeoutMs, so_far);
    return so_far;
}

std::string httpHeader(const std::string &head, const std::string &name)
{
    auto lower = [](std::string text) {
        for (char &c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // Lowercasing keeps every offset, so positions found in lowerHead index the original head,
    // whose value keeps its case.
    const std::string lowerHead = lower(head), wanted = lower(name) + ":";
    // Searching from the first CRLF skips the status line.
    for (size_t line = lowerHead.find("\r\n"); line != std::string::npos; line = lowerHead.find("\r\n", line + 2)) {
        if (lowerHead.compare(line + 2, wanted.size(), wanted) != 0)
            continue;
        size_t from = line + 2 + wanted.size(), to = head.find("\r\n", from);
        std::string value = head.substr(from, to == std::string::npos ? std::string::npos : to - from);
        // A value of blanks only ends up as "".
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        return value;
    }
    return "";
}

std::string httpGet(const std::string &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string httpGet(const std::string &target, const std::vector<std::string> &fields)
{
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const std::string &field : fields)
        request += field + "\r\n";
    return request + "\r\n";
}

LoopbackConnection::LoopbackConnection(int port, int connectMs)
{
    // A connectMs above 0 connects non-blocking so the wait can be bounded; 0 or less connects
    // blocking.
    fd = connectLoopback(port, "127.0.0.1", connectMs > 0);
    if (fd < 0 || connectMs <= 0) {
        isConnected = fd >= 0;
        return;
    }
    pollfd writable{fd, POLLOUT, 0};
    // poll returning 0 means the connect is still unfinished after connectMs.
    isPending = poll(&writable, 1, connectMs) == 0;
    int error = 0;
    socklen_t size = sizeof error;
    // Writability alone does not mean success; SO_ERROR holds the connect's outcome.
    isConnected = !isPending && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    // Made, the connection blocks again as one made at once does.
    if (isConnected)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

LoopbackConnection::~LoopbackConnection()
{
    if (fd >= 0)
        close(fd);
}

bool LoopbackConnection::send(const std::string &bytes)
{
    size_t sent = 0;
    while (fd >= 0 && sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // A failed or empty send ends the attempt; what already went out stays sent.
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return sent == bytes.size();
}

std::string LoopbackConnection::receive(int idleMs)
{
    // With no size limit it reads until the peer closes or stays silent for idleMs.
    return receiveAtLeast(std::string::npos, idleMs);
}

std::string LoopbackConnection::receiveAtLeast(size_t size, int idleMs)
{
    std::string got;
    char buffer[65536];
    pollfd readable{fd, POLLIN, 0};
    // Each poll waits up to idleMs afresh, so only silence bounds the total time; size is checked
    // between reads, so one read may take the text past it.
    while (fd >= 0 && got.size() < size && poll(&readable, 1, idleMs) > 0) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, size_t(n));
        // readCount counts the reads that returned data, showing how many pieces the bytes came
        // in.
        ++readCount;
    }
    return got;
}

}  // namespace kit
