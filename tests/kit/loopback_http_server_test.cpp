// The loopback HTTP server: which reply a request gets, what it records, and
// how replies can be held back, cut short or paced.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/http_response.h"
#include "support/loopback_http_server.h"
#include "support/loopback_ports.h"

namespace {

// A client connection to a loopback port.
class Client {
public:
    // Connects, or with connectMs > 0 waits that long for the connection.
    explicit Client(int port, int connectMs = 0)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (connectMs > 0 ? SOCK_NONBLOCK : 0), 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        connected = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        pollfd writable{fd, POLLOUT, 0};
        if (!connected && connectMs > 0) {
            pending = poll(&writable, 1, connectMs) == 0;
            int error = 0;
            socklen_t size = sizeof error;
            connected = !pending && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
    }
    ~Client() { close(fd); }

    void send(const std::string &bytes) { (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // What arrives until the server closes, or until timeoutMs pass without a byte.
    std::string receive(int timeoutMs = 5000)
    {
        std::string got;
        char buffer[4096];
        pollfd readable{fd, POLLIN, 0};
        for (ssize_t n; poll(&readable, 1, timeoutMs) > 0 && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            got.append(buffer, size_t(n));
            ++reads;
        }
        return got;
    }

    // Reads until size bytes have arrived, or fewer when the server closes first.
    std::string receiveAtLeast(size_t size)
    {
        std::string got;
        char buffer[65536];
        for (ssize_t n; got.size() < size && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            got.append(buffer, size_t(n));
        return got;
    }

    bool connected = false;
    bool pending = false;  // the connect neither succeeded nor failed in time
    int reads = 0;

private:
    int fd = -1;
};

std::string get(const std::string &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string fetch(const kit::LoopbackHttpServer &server, const std::string &target)
{
    Client client(server.port());
    client.send(get(target));
    return client.receive();
}

TEST(LoopbackHttpServer, AnswersByTargetThenPathThenDefaultAndRecordsEveryRequest)
{
    kit::LoopbackHttpServer server;
    server.route("/getXML.php?group=3", std::string("exact"));
    server.route("/getXML.php", std::string("by path"));
    EXPECT_EQ(fetch(server, "/getXML.php?group=3"), "exact");
    EXPECT_EQ(fetch(server, "/getXML.php?group=4"), "by path");
    EXPECT_EQ(fetch(server, "/other"), kit::LoopbackHttpServer::notFound().bytes);
    server.setDefault(std::string("default"));
    EXPECT_EQ(fetch(server, "/other"), "default");

    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{"/getXML.php?group=3", "/getXML.php?group=4", "/other", "/other"}));
    EXPECT_EQ(server.requests()[1].raw, get("/getXML.php?group=4"));
    EXPECT_EQ(server.requests()[1].path(), "/getXML.php");
    EXPECT_TRUE(server.waitForRequests(4, 0));
    EXPECT_FALSE(server.waitForRequests(5, 50));
}

TEST(LoopbackHttpServer, AHandlerMakesTheReplyFromTheRequest)
{
    kit::HttpReply echo;
    echo.make = [](const kit::HttpRequest &request) { return kit::httpResponse("HTTP/1.1 200 OK", request.target); };
    kit::LoopbackHttpServer server(echo);
    EXPECT_EQ(fetch(server, "/a?b=c"), "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n/a?b=c");
}

TEST(LoopbackHttpServer, RepliesHeldBackCutShortOrPaced)
{
    kit::LoopbackHttpServer server;
    kit::HttpReply held;
    held.holdOpen = true;
    server.route("/held", held);
    server.route("/hang-up", kit::HttpReply());
    kit::HttpReply paced(std::string("0123456789"), 100);
    paced.pieceSize = 4;
    paced.pieceGapMs = 50;
    server.route("/paced", paced);

    // A held connection stays open without an answer, and others are answered meanwhile.
    Client waiting(server.port());
    waiting.send(get("/held"));
    EXPECT_TRUE(server.waitForRequests(1, 5000));
    EXPECT_EQ(waiting.receive(200), "");
    EXPECT_EQ(waiting.reads, 0);

    EXPECT_EQ(fetch(server, "/hang-up"), "");

    auto began = std::chrono::steady_clock::now();
    Client slow(server.port());
    slow.send(get("/paced"));
    EXPECT_EQ(slow.receive(), "0123456789");
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(100 + 2 * 50));
    EXPECT_GE(slow.reads, 2);
}

TEST(LoopbackHttpServer, AClientThatReadsNothingDoesNotHoldItsEndUp)
{
    Client *idle;
    {
        kit::LoopbackHttpServer server(std::string(32 << 20, 'x'));  // far more than the socket buffers hold
        idle = new Client(server.port());
        idle->send(get("/big"));
        ASSERT_TRUE(server.waitForRequests(1, 5000));
    }  // the server stops while its answer is still being sent
    EXPECT_LT(idle->receive(0).size(), size_t(32 << 20));
    delete idle;
}

TEST(LoopbackHttpServer, ARepeatedTextMakesALongOrEndlessBody)
{
    kit::LoopbackHttpServer server;
    kit::HttpReply counted(std::string("head|"));
    counted.repeat = "ab";
    counted.repeatCount = 3;
    server.route("/counted", counted);
    kit::HttpReply endless(std::string("HTTP/1.1 200 OK\r\n\r\n"));
    endless.repeat = std::string(1000, 'e');
    server.route("/endless", endless);

    EXPECT_EQ(fetch(server, "/counted"), "head|ababab");
    {
        Client reader(server.port());
        reader.send(get("/endless"));
        std::string got = reader.receiveAtLeast(8u << 20);
        ASSERT_GE(got.size(), 8u << 20) << "the endless body ended";
        EXPECT_EQ(got.substr(0, 19), "HTTP/1.1 200 OK\r\n\r\n");
    }  // the client goes away in the middle of the body
    EXPECT_EQ(fetch(server, "/counted"), "head|ababab") << "the server goes on";
}

TEST(LoopbackPorts, UnusedPortRefusesAndHangingPortNeitherAcceptsNorRefuses)
{
    EXPECT_FALSE(Client(kit::unusedLoopbackPort()).connected);
    kit::HangingPort hanging;
    EXPECT_TRUE(Client(hanging.port(), 300).pending);
    EXPECT_FALSE(Client(kit::unusedLoopbackPort(), 300).pending);
    EXPECT_EQ(hanging.url(), "http://127.0.0.1:" + std::to_string(hanging.port()));
}

}  // namespace
