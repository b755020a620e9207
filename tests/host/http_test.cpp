// HTTP transfers against a loopback server: result codes, status line, exactly one
// completion per started transfer, the body into an XML sink, abort, and the
// limits that hold against a server sending too much, too slowly or oddly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "host/econfig.h"
#include "host/edownload_limits.h"
#include "host/ehttp.h"
#include "host/ehttp_download_xml.h"
#include "host/emainloop.h"
#include "host/xmltree.h"
#include "support/http_response.h"
#include "support/loopback_http_server.h"
#include "support/loopback_ports.h"
#include "support/net_namespace.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace {

// BodySink collects the body into the Outcome's string. A call with len 0 marks the end of the
// body, so ended stays false when a transfer is cut off, as the limit tests expect.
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

// Outcome gathers what one fetch observed. results keeps every transferDone value, so a second
// emission shows up as a second element instead of overwriting the first.
struct Outcome {
    std::vector<int> results;
    int status = -1;
    eString reason;
    std::string body;
    bool bodyEnded = false;
    bool sinkError = false;
    bool deletedLater = false;  // still there right after the emission, gone afterwards
    // This is true when the 1 ms timer fired before any completion, which shows that the main loop
    // kept running while the transfer was under way.
    bool timerRanMeanwhile = false;
};

// Runs one transfer to its end; with parser, the body goes into an eHTTPDownloadXML.
Outcome fetch(const std::string &url, XMLTreeParser *parser = nullptr)
{
    Outcome out;
    // error starts at 99 rather than 0, so the check below shows that doRequest really wrote its
    // result.
    int error = 99;
    eHTTPConnection *c = eHTTPConnection::doRequest(url.c_str(), eApp, &error);
    EXPECT_EQ(error, 0);
    if (!c)
        return out;
    // This stays null unless a parser is passed, so sinkError is false for every plain-body fetch.
    eHTTPDownloadXML *xmlSink = nullptr;
    // The connection asks for its sink once the answer arrives. The lambda holds locals by
    // reference, and fetch returns only after watch has been disconnected.
    c->createDataSink.connect([&](eHTTPConnection *asking) -> eHTTPDataSource * {
        if (parser)
            return xmlSink = new eHTTPDownloadXML(asking, *parser);
        return new BodySink(asking, &out.body, &out.bodyEnded);
    });
    // watch is declared before it is assigned, so the completion lambda can ask whether its own
    // connection is still live. That tells whether the connection survived its own emission.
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
    // The timer is started before start(), so it can only fire from the loop while the transfer
    // runs.
    tick.start(1);
    c->start();
    // start() counts the transfer in a process-wide total, which must be back at 0 once the
    // completion has been handled.
    EXPECT_EQ(eHTTPConnection::pendingTransfers(), 1);
    EXPECT_TRUE(out.results.empty()) << "completion must come from the loop, not from start()";
    // The wait ends only when there is a completion and watch has also been disconnected, up to 15
    // seconds. The extra 30 ms that follow let a wrong second completion land in results.
    EXPECT_TRUE(eApp->runUntil([&] { return !out.results.empty() && !watch.connected(); }, 15000));
    eApp->runUntil([] { return false; }, 30);  // room for a second emission that must not come
    // This is true only when the connection was alive during its emission and gone afterwards,
    // that is, disposed of after the signal and not inside it.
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
    // Each status gets its own path. The 299 case shows that an unusual 2xx code and phrase pass
    // through unchanged, and the 503 case shows that an empty body still ends the body.
    for (const auto &c : cases) {
        std::string path = "/answer" + std::to_string(c.status);
        server.route(path, {kit::xmlHttpResponse("HTTP/1.1 " + std::to_string(c.status) + " " + c.reason, c.body), 50});
        Outcome out = fetch(server.url() + path + "?limit=10");
        EXPECT_EQ(out.results, std::vector<int>{0}) << c.status;
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.reason, c.reason);
        EXPECT_EQ(out.body, c.body);
        EXPECT_TRUE(out.bodyEnded);
        EXPECT_TRUE(out.deletedLater);
        EXPECT_TRUE(out.timerRanMeanwhile) << "the loop must keep running during a transfer";
    }
    // Four fetches give exactly four requests, so no transfer is retried, and the recorded target
    // keeps its query string.
    EXPECT_EQ(server.requestCount(), 4u);
    EXPECT_EQ(server.targets()[0], "/answer200?limit=10");
}

TEST(Http, UnusedLoopbackPortGivesMinusThree)
{
    // A port with no listener refuses the connection. The result is errorConnect and the status
    // stays 0, because no status line ever arrived.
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
    std::string why;
    // The lambda runs in a child process in its own network namespace. why is filled when that
    // namespace cannot be made, and the test is then skipped instead of failing. The .invalid name
    // never resolves.
    std::string seen = kit::inPrivateNetwork(
        [](std::string *) {
            Outcome out = fetch("http://statistics-server.invalid/getXML.php?group=0&limit=10");
            std::string results;
            for (int r : out.results)
                results += std::to_string(r) + " ";
            return results;
        },
        &why);
    if (!why.empty())
        GTEST_SKIP() << why;
    EXPECT_EQ(seen, "-2 ");  // one completion, with -2
}

TEST(Http, MalformedUrlGivesNoConnection)
{
    // doRequest rejects these at once, returning null and setting errorURL. No transfer exists, so
    // there is no completion to wait for.
    for (const char *url : {"not a url", "ftp://127.0.0.1/x", "", "http://"}) {
        int error = 0;
        EXPECT_EQ(eHTTPConnection::doRequest(url, eApp, &error), nullptr) << url;
        EXPECT_EQ(error, eHTTPConnection::errorURL) << url;
    }
}

TEST(Http, UserNamesGoIntoTheUrlAsTyped)
{
    kit::LoopbackHttpServer server(kit::xmlHttpResponse("HTTP/1.1 200 OK"));
    fetch(server.url() + "/getXML.php?user=a&b+c d\xc3\xa4&limit=10");
    // "&" and "+" stay; what HTTP cannot carry raw goes percent-encoded.
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/getXML.php?user=a&b+c%20d%C3%A4&limit=10"});
}

// An XML error does not change the transfer result, which stays 0. Only the sink's hasError
// differs. An empty body is an error as well, since it holds no document.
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
        // With pieceSize 4 and a 2 ms gap, the chunked body arrives over several reads, so the
        // sink must join a document split at any byte.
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
            // The path uptime, then list-a, then user, must hold the text "u" when the body is
            // well formed.
            EXPECT_EQ(parser.rootNode()->firstChild()->firstChild()->text(), "u");
        }
    }
}

TEST(Http, AbortedTransferEndsWithoutCompletion)
{
    kit::LoopbackHttpServer server;
    server.route("/slow", {kit::xmlHttpResponse("HTTP/1.1 200 OK"), 3000});
    int error = 0;
    eHTTPConnection *c = eHTTPConnection::doRequest((server.url() + "/slow").c_str(), eApp, &error);
    ASSERT_NE(c, nullptr);
    int completions = 0;
    sigc::connection watch = c->transferDone.connect([&](int) { ++completions; });
    c->start();
    // The abort comes after the server has recorded the request and before any completion. abort()
    // must drop the pending count at once, dispose of the connection within a second and never
    // emit transferDone, which the extra 50 ms give time to show.
    EXPECT_TRUE(eApp->runUntil([&] { return server.requestCount() == 1; }, 5000));
    c->abort();
    EXPECT_EQ(eHTTPConnection::pendingTransfers(), 0);
    EXPECT_TRUE(eApp->runUntil([&] { return !watch.connected(); }, 1000));  // disposed of
    eApp->runUntil([] { return false; }, 50);
    EXPECT_EQ(completions, 0);
}

// The download limits come from the host's configuration store: each test
// here has a store of its own, so that nothing the machine has set counts.
class HttpLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ScopedEnv points QUINTARA_CONFIG at a file in this test's scratch directory, and
        // reopenInstance makes the singleton read it, so limits set by the machine do not count.
        store.emplace("QUINTARA_CONFIG", dir.file("host.conf"));
        eConfig::reopenInstance();
    }
    void TearDown() override
    {
        // The environment is restored before the reopen. Reopening first would leave the singleton
        // on the scratch file after the directory is gone.
        store.reset();
        eConfig::reopenInstance();
    }
    // This writes into the singleton store. eDownloadLimits::configured reads that store each time
    // it is called, so a limit set in a test applies to every fetch after it.
    static void limit(const char *key, int value) { eConfig::getInstance()->setKey(key, value); }

    kit::ScratchDir dir;
    std::optional<kit::ScopedEnv> store;
};

TEST_F(HttpLimits, TheConfiguredLimitsAndTheirDefaults)
{
    eDownloadLimits defaults = eDownloadLimits::configured();
    // 4 * 1024 * 1024 is 4194304 bytes. The other defaults come from the parser's own constants.
    EXPECT_EQ(defaults.bodyBytes, 4 * 1024 * 1024);
    EXPECT_EQ(defaults.lowSpeedBytesPerSecond, 100);
    EXPECT_EQ(defaults.lowSpeedSeconds, 20);
    EXPECT_EQ(defaults.transferSeconds, 60);
    EXPECT_EQ(defaults.xmlElements, XMLTreeParser::defaultElementLimit);
    EXPECT_EQ(defaults.xmlNames, XMLTreeParser::defaultNameLimit);
    EXPECT_EQ(defaults.xmlDepth, XMLTreeParser::defaultDepthLimit);
    EXPECT_EQ(defaults.xmlMarkupBytes, XMLTreeParser::defaultMarkupLimit);

    limit("/host/http/max_body_bytes", 1000);
    limit("/host/http/low_speed_bytes_per_second", 7);
    limit("/host/http/low_speed_seconds", 0);  // below 1: the default stays
    limit("/host/http/max_transfer_seconds", 9);
    // Like the 0 above, a value below 1 is ignored and the default is kept, as the later
    // expectations for low speed seconds and elements show.
    limit("/host/xml/max_elements", -5);
    limit("/host/xml/max_names", 12);
    limit("/host/xml/max_depth", 6);
    limit("/host/xml/max_markup_bytes", 300);
    eDownloadLimits set = eDownloadLimits::configured();
    EXPECT_EQ(set.bodyBytes, 1000);
    EXPECT_EQ(set.lowSpeedBytesPerSecond, 7);
    EXPECT_EQ(set.lowSpeedSeconds, 20);
    EXPECT_EQ(set.transferSeconds, 9);
    EXPECT_EQ(set.xmlElements, XMLTreeParser::defaultElementLimit);
    EXPECT_EQ(set.xmlNames, 12);
    EXPECT_EQ(set.xmlDepth, 6);
    EXPECT_EQ(set.xmlMarkupBytes, 300);
}

TEST_F(HttpLimits, ABodyOverTheLimitEndsTheTransferWithMinusFive)
{
    const int bodyLimit = 1000;
    limit("/host/http/max_body_bytes", bodyLimit);
    const std::string ok = "HTTP/1.1 200 OK";
    kit::HttpReply endless = kit::endlessHttpReply(ok, "", "<e/>");
    kit::HttpReply manyHeaders(ok + "\r\n");
    // The repeated header lines never reach a blank line, so no body ever starts. The transfer
    // must still end with errorNoAnswer rather than grow without bound.
    manyHeaders.repeat = "X-Filler: " + std::string(1000, 'h') + "\r\n";  // a head that never ends
    const struct {
        const char *name;
        kit::HttpReply reply;
        int result;
        size_t bodyBytes;  // what reached the sink, when the case decides it
    } cases[] = {
        {"a body at the limit", kit::httpResponse(ok, std::string(bodyLimit, 'x')), 0, size_t(bodyLimit)},
        {"a longer body announced", kit::httpResponse(ok, std::string(bodyLimit + 1, 'x')),
         eHTTPConnection::errorNoAnswer, 0},
        {"a longer body in chunks", kit::chunkedHttpResponse(ok, kit::piecesOf(std::string(bodyLimit + 1, 'x'), 300)),
         eHTTPConnection::errorNoAnswer, 0},
        {"a body that never ends", endless, eHTTPConnection::errorNoAnswer, 0},
        {"header lines that never end", manyHeaders, eHTTPConnection::errorNoAnswer, 0},
    };
    kit::LoopbackHttpServer server;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "/limit" + std::to_string(++n);
        server.route(path, c.reply);
        Outcome out = fetch(server.url() + path);
        EXPECT_EQ(out.results, std::vector<int>{c.result});
        // In every case, at most bodyLimit bytes reach the sink. A body of exactly 1000 bytes
        // passes, and 1001 bytes fail whether the length is announced or sent in chunks.
        EXPECT_LE(out.body.size(), size_t(bodyLimit));
        if (c.bodyBytes > 0) {
            EXPECT_EQ(out.body.size(), c.bodyBytes);
        }
        // The sink's end call comes only with a complete body, so it must be missing for every
        // failed case.
        EXPECT_EQ(out.bodyEnded, c.result == 0) << "a cut-off body has no end";
    }
}

TEST_F(HttpLimits, AnEndlessDocumentIntoTheTreeStopsAtTheDefaultLimits)
{
    // No limit configured: what the box gets from a server that sends empty
    // elements without end.
    std::string elements;
    // One repeat is 1024 "<e/>" elements (4096 bytes), sent after "<uptime>" for as long as the
    // connection lasts.
    for (int i = 0; i < 1024; ++i)
        elements += "<e/>";
    kit::LoopbackHttpServer server(kit::endlessHttpReply("HTTP/1.1 200 OK", "<uptime>", elements));
    XMLTreeParser parser("UTF-8");
    Outcome out = fetch(server.url() + "/getXML.php?group=0&limit=10", &parser);
    EXPECT_EQ(out.results, std::vector<int>{eHTTPConnection::errorNoAnswer});
    EXPECT_TRUE(parser.hasError());
    // However the download is ended, the tree holds exactly defaultElementLimit elements and no
    // more.
    EXPECT_EQ(parser.elementCount(), XMLTreeParser::defaultElementLimit);
}

TEST_F(HttpLimits, TheTreeOfADownloadKeepsTheConfiguredXmlLimits)
{
    // With the counts taken from the cases below, attributes count as elements: r, one attribute
    // and three b make 5, a second attribute makes 6. Names are r, a, b (3), and c is a fourth.
    // Depth r>a is 2, and r>a>b is 3. The tag <a b="12345678901"/> is 20 bytes, and one more digit
    // makes 21.
    limit("/host/xml/max_elements", 5);
    limit("/host/xml/max_names", 3);
    limit("/host/xml/max_depth", 2);
    limit("/host/xml/max_markup_bytes", 20);
    const struct {
        const char *path;
        const char *body;
        bool refused;
    } cases[] = {
        {"/five", "<r><a/><a/><a/><a/></r>", false},
        {"/six", "<r><a/><a/><a/><a/><a/></r>", true},
        {"/attributes", "<r a=\"1\"><b/><b/><b/></r>", false},
        {"/more-attributes", "<r a=\"1\" b=\"2\"><b/><b/><b/></r>", true},
        {"/three-names", "<r><a/><b/></r>", false},
        {"/four-names", "<r><a/><b/><c/></r>", true},
        {"/two-deep", "<r><a/><a/></r>", false},
        {"/three-deep", "<r><a><b/></a></r>", true},
        {"/tag-of-20", "<r><a b=\"12345678901\"/></r>", false},
        {"/tag-of-21", "<r><a b=\"123456789012\"/></r>", true},
    };
    kit::LoopbackHttpServer server;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        server.route(c.path, kit::xmlHttpResponse("HTTP/1.1 200 OK", c.body));
        XMLTreeParser parser("UTF-8");
        Outcome out = fetch(server.url() + c.path, &parser);
        // Even a refused tree leaves the HTTP result at 0. The refusal shows only in the sink's
        // error.
        EXPECT_EQ(out.results, std::vector<int>{0});
        EXPECT_EQ(parser.elementLimit(), 5);
        EXPECT_EQ(parser.nameLimit(), 3);
        EXPECT_EQ(parser.depthLimit(), 2);
        EXPECT_EQ(parser.markupLimit(), 20);
        EXPECT_EQ(out.sinkError, c.refused);
    }
}

TEST_F(HttpLimits, ATransferBelowTheLowSpeedLimitEndsWithMinusFour)
{
    limit("/host/http/low_speed_bytes_per_second", 100);
    limit("/host/http/low_speed_seconds", 1);
    const std::string body(3000, 'x');
    // At 8 bytes a second, the 3000-byte body would take 375 seconds. That stays under 100 bytes a
    // second for longer than the 1 second allowed, so errorTimeout is expected well inside 8
    // seconds.
    kit::HttpReply dripping(kit::xmlHttpResponse("HTTP/1.1 200 OK", body));  // 2 bytes each 250 ms: 8 bytes a second
    dripping.pieceSize = 2;
    dripping.pieceGapMs = 250;
    kit::HttpReply paced(kit::xmlHttpResponse("HTTP/1.1 200 OK", body));  // 3000 bytes a second, for over a second
    // 300 bytes every 100 ms is 3000 bytes a second, far above 100, so this transfer must finish
    // with the whole body.
    paced.pieceSize = 300;
    paced.pieceGapMs = 100;
    kit::LoopbackHttpServer server;
    server.route("/dripping", dripping);
    server.route("/paced", paced);

    auto began = std::chrono::steady_clock::now();
    Outcome slow = fetch(server.url() + "/dripping");
    EXPECT_EQ(slow.results, std::vector<int>{eHTTPConnection::errorTimeout});
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(8)) << "the whole body takes minutes";

    Outcome steady = fetch(server.url() + "/paced");
    EXPECT_EQ(steady.results, std::vector<int>{0});
    EXPECT_EQ(steady.body, body);
}

TEST_F(HttpLimits, ATransferOverItsTimeEndsWithMinusFourHoweverSteadyItIs)
{
    limit("/host/http/max_transfer_seconds", 2);
    const std::string body(3000, 'x');
    // 500 bytes a second, five times the default low-speed limit: six seconds.
    kit::HttpReply steady(kit::xmlHttpResponse("HTTP/1.1 200 OK", body));
    // 50 bytes every 100 ms is 500 bytes a second, so 3000 bytes would take 6 seconds. The
    // 2-second limit must stop it after about 2 seconds, with only part of the body delivered.
    steady.pieceSize = 50;
    steady.pieceGapMs = 100;
    // 3000 bytes a second: done in a second, within the time.
    kit::HttpReply paced(kit::xmlHttpResponse("HTTP/1.1 200 OK", body));
    paced.pieceSize = 300;
    paced.pieceGapMs = 100;
    kit::LoopbackHttpServer server;
    server.route("/steady", steady);
    server.route("/paced", paced);

    auto began = std::chrono::steady_clock::now();
    Outcome slow = fetch(server.url() + "/steady");
    auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(slow.results, std::vector<int>{eHTTPConnection::errorTimeout});
    EXPECT_LT(slow.body.size(), body.size());
    // The lower bound shows the cut-off comes from the transfer time, not from an earlier
    // low-speed stop.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(5)) << "the whole body takes six seconds";

    Outcome steadyEnough = fetch(server.url() + "/paced");
    EXPECT_EQ(steadyEnough.results, std::vector<int>{0});
    EXPECT_EQ(steadyEnough.body, body);
}

TEST(Http, TheReasonPhraseCarriesNoControlCharacters)
{
    const struct {
        const char *statusLine;
        const char *reason;
    } cases[] = {
        {"HTTP/1.1 404 Not\x1b[2J Found", "Not [2J Found"},  // an escape sequence
        {"HTTP/1.1 500 Bad\tThing\x07", "Bad Thing "},
        {"HTTP/1.1 503 A\x7f\x01Z", "A  Z"},
        {"HTTP/1.1 502 Next\xc2\x85Line", "Next Line"},  // C1 NEL in UTF-8
        {"HTTP/1.1 404 Nicht gefunden \xc3\xa4\xc2\xa0!", "Nicht gefunden \xc3\xa4\xc2\xa0!"},
    };
    kit::LoopbackHttpServer server;
    int n = 0;
    for (const auto &c : cases) {
        std::string path = "/reason" + std::to_string(++n);
        server.route(path, kit::xmlHttpResponse(c.statusLine, "body"));
        Outcome out = fetch(server.url() + path);
        EXPECT_EQ(out.results, std::vector<int>{0}) << c.statusLine;
        // "HTTP/1.1 " is 9 characters long, so characters 9 to 11 of the line are the status code
        // to compare with.
        EXPECT_EQ(out.status, std::stoi(std::string(c.statusLine).substr(9, 3))) << c.statusLine;
        EXPECT_EQ(out.reason, c.reason) << c.statusLine;
    }
}

}  // namespace
