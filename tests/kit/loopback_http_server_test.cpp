// The loopback HTTP server: which reply a request gets, what it records, and
// how replies can be held back, cut short or paced.
#include <gtest/gtest.h>

#include <chrono>

#include "support/http_response.h"
#include "support/loopback_http_client.h"
#include "support/loopback_http_server.h"
#include "support/loopback_ports.h"

namespace {

// Everything the server sends for one request, up to its close.
std::string fetch(const kit::LoopbackHttpServer &server, const std::string &target)
{
    // received is the raw text up to the server's close, not parsed responses, so the tests can
    // compare exact bytes even when they are not HTTP.
    return kit::httpExchange(server.port(), kit::httpGet(target), 5000, kit::ReadUntil::Close).received;
}

TEST(LoopbackHttpServer, AnswersByTargetThenPathThenDefaultAndRecordsEveryRequest)
{
    kit::LoopbackHttpServer server;
    // An exact target route wins over a path route, which ignores the query string; anything else
    // gets notFound until setDefault replaces it.
    server.route("/getXML.php?group=3", std::string("exact"));
    server.route("/getXML.php", std::string("by path"));
    EXPECT_EQ(fetch(server, "/getXML.php?group=3"), "exact");
    EXPECT_EQ(fetch(server, "/getXML.php?group=4"), "by path");
    EXPECT_EQ(fetch(server, "/other"), kit::LoopbackHttpServer::notFound().bytes);
    server.setDefault(std::string("default"));
    EXPECT_EQ(fetch(server, "/other"), "default");

    // targets lists every request in order, including the ones answered by notFound or by the
    // default.
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{"/getXML.php?group=3", "/getXML.php?group=4", "/other", "/other"}));
    EXPECT_EQ(server.requests()[1].raw, kit::httpGet("/getXML.php?group=4"));
    EXPECT_EQ(server.requests()[1].path(), "/getXML.php");
    // waitForRequests(n, ms) tells whether at least n requests arrived within ms. With 0 ms it
    // checks at once; a fifth request never comes, so the 50 ms wait gives false.
    EXPECT_TRUE(server.waitForRequests(4, 0));
    EXPECT_FALSE(server.waitForRequests(5, 50));
}

TEST(LoopbackHttpServer, AHandlerMakesTheReplyFromTheRequest)
{
    kit::HttpReply echo;
    echo.make = [](const kit::HttpRequest &request) { return kit::httpResponse("HTTP/1.1 200 OK", request.target); };
    kit::LoopbackHttpServer server(echo);
    // httpResponse adds a Content-Length header, here 6 for the six bytes of /a?b=c.
    EXPECT_EQ(fetch(server, "/a?b=c"), "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n/a?b=c");
}

TEST(LoopbackHttpServer, RepliesHeldBackCutShortOrPaced)
{
    kit::LoopbackHttpServer server;
    kit::HttpReply held;
    held.holdOpen = true;
    server.route("/held", held);
    // An empty reply sends nothing before closing, so the fetch below gets empty text.
    server.route("/hang-up", kit::HttpReply());
    // 100 ms pass before the first byte, then 4-byte pieces go out 50 ms apart. Ten bytes make
    // pieces of 4, 4 and 2 with two gaps, so at least 100 + 2 * 50 ms go by.
    kit::HttpReply paced(std::string("0123456789"), 100);
    paced.pieceSize = 4;
    paced.pieceGapMs = 50;
    server.route("/paced", paced);

    // A held connection stays open without an answer, and others are answered meanwhile.
    kit::LoopbackConnection waiting(server.port());
    waiting.send(kit::httpGet("/held"));
    // Waiting until the server has the request means the 200 ms quiet read tests the hold, not a
    // request still on its way.
    EXPECT_TRUE(server.waitForRequests(1, 5000));
    EXPECT_EQ(waiting.receive(200), "");
    EXPECT_EQ(waiting.reads(), 0);

    // Other requests are still answered while /held is waiting.
    EXPECT_EQ(fetch(server, "/hang-up"), "");

    auto began = std::chrono::steady_clock::now();
    kit::LoopbackConnection slow(server.port());
    slow.send(kit::httpGet("/paced"));
    EXPECT_EQ(slow.receive(), "0123456789");
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(100 + 2 * 50));
    EXPECT_GE(slow.reads(), 2);
}

TEST(LoopbackHttpServer, AClientThatReadsNothingDoesNotHoldItsEndUp)
{
    kit::LoopbackConnection *idle;
    {
        // The 32 << 20 byte body is far more than the socket buffers hold, and the client never
        // reads, so the server's send is still blocked when the scope ends.
        kit::LoopbackHttpServer server(std::string(32 << 20, 'x'));  // far more than the socket buffers hold
        idle = new kit::LoopbackConnection(server.port());
        idle->send(kit::httpGet("/big"));
        ASSERT_TRUE(server.waitForRequests(1, 5000));
    }  // the server stops while its answer is still being sent
    // The connection was made on the heap so it outlives the server. receive(0) takes only what is
    // already there, and getting less than the whole body shows the send stopped with the server.
    EXPECT_LT(idle->receive(0).size(), size_t(32 << 20));
    delete idle;
}

TEST(LoopbackHttpServer, ARepeatedTextMakesALongOrEndlessBody)
{
    kit::LoopbackHttpServer server;
    kit::HttpReply counted(std::string("head|"));
    // The fixed text is followed by repeat, repeatCount times: 3 * "ab" gives ababab. /endless
    // sets no count and is expected to repeat without end.
    counted.repeat = "ab";
    counted.repeatCount = 3;
    server.route("/counted", counted);
    kit::HttpReply endless(std::string("HTTP/1.1 200 OK\r\n\r\n"));
    endless.repeat = std::string(1000, 'e');
    server.route("/endless", endless);

    EXPECT_EQ(fetch(server, "/counted"), "head|ababab");
    {
        kit::LoopbackConnection reader(server.port());
        reader.send(kit::httpGet("/endless"));
        // 8 << 20 bytes is 8 MiB, far more than a reply of 1000-byte repeats would reach if it
        // stopped after a few.
        std::string got = reader.receiveAtLeast(8u << 20);
        ASSERT_GE(got.size(), 8u << 20) << "the endless body ended";
        EXPECT_EQ(got.substr(0, 19), "HTTP/1.1 200 OK\r\n\r\n");
    }  // the client goes away in the middle of the body
    // Dropping the reader in the middle of a body must not stop the server answering later
    // requests.
    EXPECT_EQ(fetch(server, "/counted"), "head|ababab") << "the server goes on";
}

TEST(LoopbackPorts, UnusedPortRefusesAndHangingPortNeitherAcceptsNorRefuses)
{
    // An unused port refuses at once. HangingPort leaves a connect pending until the 300 ms limit,
    // while a refused connect is not pending.
    EXPECT_FALSE(kit::LoopbackConnection(kit::unusedLoopbackPort()).connected());
    kit::HangingPort hanging;
    EXPECT_TRUE(kit::LoopbackConnection(hanging.port(), 300).pending());
    EXPECT_FALSE(kit::LoopbackConnection(kit::unusedLoopbackPort(), 300).pending());
    EXPECT_EQ(hanging.url(), "http://127.0.0.1:" + std::to_string(hanging.port()));
}

}  // namespace
