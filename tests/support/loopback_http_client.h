// A raw HTTP client for tests and benchmarks of servers on loopback: a
// connection from a chosen 127.0.0.N source address (or any address of this
// machine, IPv6 ones too), request bytes sent as they are, and the responses
// read back within a deadline, on a new connection or on one kept for several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// The address 127.0.0.0 + offset in dotted form: 1 gives "127.0.0.1", 256
// gives "127.0.1.0". Every address of 127.0.0.0/8 is this machine, so each
// can be a client address of its own to a server's per-address limits.
std::string loopbackAddress(uint32_t offset);

// A TCP connection to 127.0.0.1:port from the source address (port chosen by
// the kernel). Blocking: connected, or -1 with errno set. Non-blocking: -1
// with errno set, or a descriptor whose connect may still be under way (it
// turns writable when done).
int connectLoopback(int port, const std::string &source = "127.0.0.1", bool nonBlocking = false);
// The same to host:port from source, both numeric addresses of one family
// ("127.0.0.1", "fd00:77::1"); an empty source lets the kernel pick.
int connectTcp(const std::string &host, int port, const std::string &source, bool nonBlocking = false);

// One response as it came: the status, the head up to its blank line and
// the body (with the chunked coding taken off).
struct HttpResponse {
    int status = 0;
    std::string head;
    std::string body;
};

// The whole responses at the start of the bytes, one after the other: each
// ends where its Content-Length or its last chunk says; one with neither
// runs to the end of the bytes, so it counts only when closed says the
// connection has ended. A response cut short is left out.
std::vector<HttpResponse> httpResponses(const std::string &bytes, bool closed);

struct HttpResult {
    bool connected = false;
    bool closed = false;    // the server ended the connection
    bool timedOut = false;  // the deadline came first
    std::string received;   // every byte, as it came
    std::vector<HttpResponse> responses;
    int status() const { return responses.empty() ? 0 : responses.front().status; }
    std::string body() const { return responses.empty() ? std::string() : responses.front().body; }
};

enum class ReadUntil {
    FirstResponse,  // the first whole response (or the close)
    Close,          // the server's close, or the deadline: every response it sends
};

// Sends the request bytes as they are on a new connection from source to
// host, then reads as `until` says, for at most timeoutMs in all.
HttpResult httpExchange(int port, const std::string &request, int timeoutMs, ReadUntil until = ReadUntil::FirstResponse,
                        const std::string &source = "127.0.0.1", const std::string &host = "127.0.0.1");

// One connection to 127.0.0.1 kept for several exchanges, as a browser keeps
// it: what each sends goes out as it is, one write after the other.
class HttpConnection {
public:
    explicit HttpConnection(int port, const std::string &source = "127.0.0.1");
    ~HttpConnection();
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    bool connected() const { return fd >= 0; }
    // Sends the bytes, then reads until the connection has brought `responses`
    // whole responses since it opened, the server closes it, or timeoutMs
    // pass. The result holds every byte and response of the connection so far.
    HttpResult exchange(const std::string &request, size_t responses, int timeoutMs);

private:
    int fd = -1;
    HttpResult so_far;
};

// The value of a response's header field (its name in any case) in the head,
// without the spaces around it; "" when there is none.
std::string httpHeader(const std::string &head, const std::string &name);

// A GET request of the target as a browser makes it: the request line,
// "Host: 127.0.0.1" and an empty line.
std::string httpGet(const std::string &target);
// The same with more header fields ("Accept-Encoding: gzip"), one a line.
std::string httpGet(const std::string &target, const std::vector<std::string> &fields);

// A connection to 127.0.0.1:port kept across the steps of a test, for what
// one exchange cannot show: a request held without an answer, a client that
// stops reading, a body read in part, a connect that hangs.
class LoopbackConnection {
public:
    // Connects at once, or with connectMs > 0 waits that long for the
    // connection to be made.
    explicit LoopbackConnection(int port, int connectMs = 0);
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection &) = delete;
    LoopbackConnection &operator=(const LoopbackConnection &) = delete;

    bool connected() const { return isConnected; }
    bool pending() const { return isPending; }  // the connect neither succeeded nor failed in time

    bool send(const std::string &bytes);  // whether all of them went out
    // What arrives until the server closes, or until idleMs pass without a byte.
    std::string receive(int idleMs = 5000);
    // The same, but it stops once size bytes have arrived.
    std::string receiveAtLeast(size_t size, int idleMs = 5000);
    int reads() const { return readCount; }  // reads that brought bytes, so far

private:
    int fd = -1;
    bool isConnected = false;
    bool isPending = false;
    int readCount = 0;
};

}  // namespace kit
