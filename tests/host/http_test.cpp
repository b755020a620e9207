// HTTP transfers against a loopback server: result codes, status line, exactly one
// completion per started transfer, the body into an XML sink, abort.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/ehttp.h"
#include "host/ehttp_download_xml.h"
#include "host/emainloop.h"
#include "host/xmltree.h"
#include "support/http_response.h"
#include "support/loopback_http_server.h"
#include "support/loopback_ports.h"
#include "support/net_namespace.h"

namespace {

// A reply as a statistics server sends its documents.
std::string answer(const std::string &statusLine, const std::string &body = "")
{
    return kit::httpResponse(statusLine, body, {{"Connection", "close"}, {"Content-Type", "text/xml"}});
}

struct BodySink : eHTTPDataSource {
    std::string *body;
    bool *ended;
    BodySink(eHTTPConnection *c, std::string *text, bool *end) : eHTTPDataSource(c), body(text), ended(end) {}
    void haveData(void *data, int len) override
    {
        if (len == 0)
            *ended = true;
        else
            body->append(static_cast<char *>(data), size_t(len));
    }
};

struct Outcome {
    std::vector<int> results;
    int status = -1;
    eString reason;
    std::string body;
    bool bodyEnded = false;
    bool sinkError = false;
    bool deletedLater = false;  // still there right after the emission, gone afterwards
    bool timerRanMeanwhile = false;
};

// Runs one transfer to its end; with parser, the body goes into an eHTTPDownloadXML.
Outcome fetch(const std::string &url, XMLTreeParser *parser = nullptr)
{
    Outcome out;
    int error = 99;
    eHTTPConnection *c = eHTTPConnection::doRequest(url.c_str(), eApp, &error);
    EXPECT_EQ(error, 0);
    if (!c)
        return out;
    eHTTPDownloadXML *xmlSink = nullptr;
    c->createDataSink.connect([&](eHTTPConnection *asking) -> eHTTPDataSource * {
        if (parser)
            return xmlSink = new eHTTPDownloadXML(asking, *parser);
        return new BodySink(asking, &out.body, &out.bodyEnded);
    });
    sigc::connection watch;
    bool aliveAtEmission = false;
    watch = c->transferDone.connect([&](int result) {
        out.results.push_back(result);
        out.status = c->statusCode();
        out.reason = c->reasonPhrase();
        out.sinkError = xmlSink && xmlSink->hasError();
        aliveAtEmission = watch.connected();
    });
    eTimer tick(eApp);
    tick.timeout.connect([&] { out.timerRanMeanwhile = out.results.empty(); });
    tick.start(1);
    c->start();
    EXPECT_EQ(eHTTPConnection::pendingTransfers(), 1);
    EXPECT_TRUE(out.results.empty()) << "completion must come from the loop, not from start()";
    EXPECT_TRUE(eApp->runUntil([&] { return !out.results.empty() && !watch.connected(); }, 15000));
    eApp->runUntil([] { return false; }, 30);  // room for a second emission that must not come
    out.deletedLater = aliveAtEmission && !watch.connected();
    EXPECT_EQ(eHTTPConnection::pendingTransfers(), 0);
    return out;
}

TEST(Http, AnswerGivesStatusCodeAndReasonPhrase)
{
    kit::LoopbackHttpServer server;
    const struct {
        int status;
        const char *reason;
        const char *body;
    } cases[] = {{200, "OK", "<a/>"},
                 {404, "Not Found", "gone"},
                 {503, "Service Temporarily Unavailable", ""},
                 {299, "Odd But Fine", "x"}};
    for (const auto &c : cases) {
        std::string path = "/answer" + std::to_string(c.status);
        server.route(path, {answer("HTTP/1.1 " + std::to_string(c.status) + " " + c.reason, c.body), 50});
        Outcome out = fetch(server.url() + path + "?limit=10");
        EXPECT_EQ(out.results, std::vector<int>{0}) << c.status;
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.reason, c.reason);
        EXPECT_EQ(out.body, c.body);
        EXPECT_TRUE(out.bodyEnded);
        EXPECT_TRUE(out.deletedLater);
        EXPECT_TRUE(out.timerRanMeanwhile) << "the loop must keep running during a transfer";
    }
    EXPECT_EQ(server.requestCount(), 4u);
    EXPECT_EQ(server.targets()[0], "/answer200?limit=10");
}

TEST(Http, UnusedLoopbackPortGivesMinusThree)
{
    Outcome out = fetch("http://127.0.0.1:" + std::to_string(kit::unusedLoopbackPort()) + "/getXML.php");
    EXPECT_EQ(out.results, std::vector<int>{eHTTPConnection::errorConnect});
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(out.deletedLater);
}

TEST(Http, HangUpWithoutAnswerIsAnotherFailure)
{
    kit::LoopbackHttpServer server;
    server.route("/", kit::HttpReply());  // no bytes: closed without an answer
    Outcome out = fetch(server.url() + "/");
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_LT(out.results[0], 0);
    EXPECT_NE(out.results[0], eHTTPConnection::errorResolve);
    EXPECT_NE(out.results[0], eHTTPConnection::errorConnect);
}

TEST(Http, UnresolvableNameGivesMinusTwoInAPrivateNetwork)
{
    // A child in its own network namespace: no resolver outside can be reached.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        if (!kit::enterPrivateNetwork().empty())
            _exit(77);
        Outcome out = fetch("http://statistics-server.invalid/getXML.php?group=0&limit=10");
        std::string seen;
        for (int r : out.results)
            seen += std::to_string(r) + " ";
        (void)!write(pipeFds[1], seen.data(), seen.size());
        _exit(0);
    }
    close(pipeFds[1]);
    std::string seen;
    char buffer[64];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        seen.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot create a network namespace here (needs root or user namespaces)";
    EXPECT_EQ(seen, "-2 ");  // one completion, with -2
}

TEST(Http, MalformedUrlGivesNoConnection)
{
    for (const char *url : {"not a url", "ftp://127.0.0.1/x", "", "http://"}) {
        int error = 0;
        EXPECT_EQ(eHTTPConnection::doRequest(url, eApp, &error), nullptr) << url;
        EXPECT_EQ(error, eHTTPConnection::errorURL) << url;
    }
}

TEST(Http, UserNamesGoIntoTheUrlAsTyped)
{
    kit::LoopbackHttpServer server(answer("HTTP/1.1 200 OK"));
    fetch(server.url() + "/getXML.php?user=a&b+c d\xc3\xa4&limit=10");
    // "&" and "+" stay; what HTTP cannot carry raw goes percent-encoded.
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/getXML.php?user=a&b+c%20d%C3%A4&limit=10"});
}

TEST(Http, XmlSinkNotesBodiesThatAreNotWellFormed)
{
    kit::LoopbackHttpServer server;
    const struct {
        const char *body;
        bool chunked;
        int pieces;
        bool error;
    } cases[] = {
        {"<uptime><list-a><user>u</user></list-a></uptime>", true, 1, false},
        {"<uptime><list-a><user>u</user></list-a></uptime>", false, 0, false},
        {"<uptime><list-a></uptime>", false, 0, true},
        {"<uptime><list-a>", true, 3, true},  // ends before the document does
        {"<html>Not Found", false, 0, true},
        {"", false, 0, true},
    };
    int n = 0;
    for (const auto &c : cases) {
        const kit::HttpHeaders headers = {{"Content-Type", "text/xml"}};
        kit::HttpReply reply(c.chunked
                                 ? kit::chunkedHttpResponse("HTTP/1.1 200 OK", kit::piecesOf(c.body, c.pieces), headers)
                                 : kit::httpResponse("HTTP/1.1 200 OK", c.body, headers));
        if (c.pieces > 0) {
            reply.pieceSize = 4;
            reply.pieceGapMs = 2;
        }
        std::string path = "/doc" + std::to_string(++n);
        server.route(path, reply);
        XMLTreeParser parser("UTF-8");
        Outcome out = fetch(server.url() + path, &parser);
        EXPECT_EQ(out.results, std::vector<int>{0}) << c.body;
        EXPECT_EQ(out.sinkError, c.error) << c.body;
        if (!c.error) {
            EXPECT_EQ(parser.rootNode()->firstChild()->firstChild()->text(), "u");
        }
    }
}

TEST(Http, AbortedTransferEndsWithoutCompletion)
{
    kit::LoopbackHttpServer server;
    server.route("/slow", {answer("HTTP/1.1 200 OK"), 3000});
    int error = 0;
    eHTTPConnection *c = eHTTPConnection::doRequest((server.url() + "/slow").c_str(), eApp, &error);
    ASSERT_NE(c, nullptr);
    int completions = 0;
    sigc::connection watch = c->transferDone.connect([&](int) { ++completions; });
    c->start();
    EXPECT_TRUE(eApp->runUntil([&] { return server.requestCount() == 1; }, 5000));
    c->abort();
    EXPECT_EQ(eHTTPConnection::pendingTransfers(), 0);
    EXPECT_TRUE(eApp->runUntil([&] { return !watch.connected(); }, 1000));  // disposed of
    eApp->runUntil([] { return false; }, 50);
    EXPECT_EQ(completions, 0);
}

}  // namespace
