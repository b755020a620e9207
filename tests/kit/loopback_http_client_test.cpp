// The raw loopback HTTP client: responses split as their framing says,
// exchanges that end at the first response, the close or the deadline, and
// connections from the source address asked for.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/http_response.h"
#include "support/loopback_http_client.h"
#include "support/loopback_http_server.h"
#include "support/loopback_ports.h"

namespace {

// httpResponses returns only whole responses. closed tells whether the peer has closed, which is
// the only thing that ends a response with neither a length nor chunked framing.
TEST(HttpResponses, SplitsWhatCameIntoWholeResponses)
{
    const std::string sized = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    const std::string chunked =
        "HTTP/1.1 403 Forbidden\r\ntransfer-encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n";
    const std::string unframed = "HTTP/1.0 200 OK\r\n\r\nto the end";
    const std::string empty = "HTTP/1.1 204 No Content\r\n\r\n";
    // A response that is cut short is dropped while the ones before it are kept. A lower-case
    // transfer-encoding header is still read as chunked, and its 3- and 2-byte chunks join into
    // abcde. Text with no status line gives nothing, even after the close.
    const struct {
        std::string bytes;
        bool closed;
        std::vector<int> statuses;
        std::vector<std::string> bodies;
    } cases[] = {
        {sized, false, {200}, {"hello"}},
        {sized + chunked, false, {200, 403}, {"hello", "abcde"}},
        {empty + sized, false, {204, 200}, {"", "hello"}},
        {sized.substr(0, sized.size() - 1), true, {}, {}},         // its body cut short
        {sized + chunked.substr(0, 60), false, {200}, {"hello"}},  // the second one cut short
        {unframed, false, {}, {}},                                 // ends only with the close
        {unframed, true, {200}, {"to the end"}},
        {"garbage\r\n\r\n", true, {}, {}},
    };
    for (const auto &c : cases) {
        std::vector<kit::HttpResponse> responses = kit::httpResponses(c.bytes, c.closed);
        std::vector<int> statuses;
        std::vector<std::string> bodies;
        for (const kit::HttpResponse &response : responses) {
            statuses.push_back(response.status);
            bodies.push_back(response.body);
        }
        EXPECT_EQ(statuses, c.statuses) << c.bytes;
        EXPECT_EQ(bodies, c.bodies) << c.bytes;
    }
}

TEST(HttpExchange, EndsAtTheFirstResponseTheCloseOrTheDeadline)
{
    // Two responses in one answer, then the server's close.
    kit::LoopbackHttpServer server(kit::HttpReply(kit::httpResponse("HTTP/1.1 200 OK", "first") +
                                                  kit::httpResponse("HTTP/1.1 404 Not Found", "second")));
    // The lambda only builds an HttpReply with holdOpen set, which keeps the connection open
    // without sending anything for /held.
    server.route("/held", [] {
        kit::HttpReply held;
        held.holdOpen = true;
        return held;
    }());

    // In its default mode httpExchange stops at the first whole response, so the 404 sent in the
    // same answer is not among the responses.
    kit::HttpResult first = kit::httpExchange(server.port(), kit::httpGet("/"), 5000);
    ASSERT_EQ(first.responses.size(), 1u);
    EXPECT_EQ(first.status(), 200);
    EXPECT_EQ(first.body(), "first");
    EXPECT_FALSE(first.timedOut);

    // ReadUntil::Close keeps reading until the server closes, so both responses are returned and
    // closed is set.
    kit::HttpResult all = kit::httpExchange(server.port(), kit::httpGet("/"), 5000, kit::ReadUntil::Close);
    ASSERT_EQ(all.responses.size(), 2u);
    EXPECT_EQ(all.responses[1].status, 404);
    EXPECT_EQ(all.responses[1].body, "second");
    EXPECT_TRUE(all.closed);

    // The held route never answers within the 300 ms deadline, so the result is connected but
    // timed out, and status() gives 0 when there is no response.
    kit::HttpResult held = kit::httpExchange(server.port(), kit::httpGet("/held"), 300);
    EXPECT_TRUE(held.connected);
    EXPECT_TRUE(held.timedOut);
    EXPECT_EQ(held.status(), 0);

    // Nothing listens on an unused port, so the connect fails and connected stays false.
    kit::HttpResult nobody = kit::httpExchange(kit::unusedLoopbackPort(), kit::httpGet("/"), 1000);
    EXPECT_FALSE(nobody.connected);
    EXPECT_EQ(nobody.status(), 0);
}

TEST(ConnectLoopback, ComesFromTheSourceAddressAskedFor)
{
    // The number fills the last two bytes of 127.0.x.y: 258 = 1 * 256 + 2 gives 127.0.1.2.
    EXPECT_EQ(kit::loopbackAddress(1), "127.0.0.1");
    EXPECT_EQ(kit::loopbackAddress(258), "127.0.1.2");

    int port = 0;
    // bindLoopback returns the listening descriptor and writes the port it got through the
    // pointer.
    int listener = kit::bindLoopback(8, &port);
    // Each connection is accepted before the next one is made, and the peer address from accept
    // must equal the source given to connectLoopback. Any 127.x.y.z address is loopback on Linux,
    // so all three can be bound.
    for (const std::string source : {"127.0.0.1", "127.0.0.7", "127.0.3.9"}) {
        int client = kit::connectLoopback(port, source);
        ASSERT_GE(client, 0) << source;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int accepted = accept(listener, reinterpret_cast<sockaddr *>(&peer), &length);
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        EXPECT_EQ(std::string(text), source);
        close(accepted);
        close(client);
    }
    close(listener);
    // A source that is not an IPv4 address makes connectLoopback return a negative value.
    EXPECT_LT(kit::connectLoopback(port, "not an address"), 0);
}

}  // namespace
