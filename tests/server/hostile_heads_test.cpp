// Request heads an anonymous client can send, against the real server: each
// kind on 200 connections at once, with the status each gets, whether the
// server closes the connection, and what the server holds for each at most.
// And keep-alive and pipelined requests, which pass the same guard.
#include "support/held_requests.h"
#include "support/loopback_http_client.h"
#include "support/proc_info.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace quintara {
namespace {

constexpr size_t kHeadBound = 16 * 1024;  // the server's default
// What one connection may cost the server at most: its head up to the bound
// (a read past it is refused at once and freed) and h2o's own state of it.
constexpr long kMostKibPerConnection = 32;
constexpr int kConnections = 200;
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's red zones and its quarantine of freed memory count in the
// server's resident size: the bound holds for the plain build only.
constexpr bool kMemoryIsTheServersOwn = false;
#else
constexpr bool kMemoryIsTheServersOwn = true;
#endif

const std::string kRequestLine = "GET /getXML.php?group=1&limit=10 HTTP/1.1\r\nHost: 127.0.0.1\r\n";

// A request head of `size` bytes with its blank line, padded with fields of
// `field` bytes: fewer than the parser's 100 fields, which it refuses by
// itself.
std::string head_of_size(size_t size, size_t field = 1024) {
  std::string head = kRequestLine;
  while (head.size() + field + 11 < size) head += "X-Pad: " + std::string(field - 9, 'p') + "\r\n";
  head += "X-End: " + std::string(size - head.size() - 11, 'q') + "\r\n\r\n";
  return head;
}

// The same without its blank line: a head that has not ended yet.
std::string unfinished_head(size_t size, size_t field = 1024) { return head_of_size(size + 2, field).substr(0, size); }

std::string many_fields(int count) {
  std::string head = kRequestLine;
  for (int i = 0; i < count; ++i) head += "X-Field-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
  return head + "\r\n";
}

const std::string kHidden = "GET /style.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

TEST(HostileHeads, EachKindGetsItsStatusAndCostsABoundedAmount) {
  kit::ScratchDir dir;
  kit::ServerProcess server(server_command(dir.file("stats.db")));
  ASSERT_EQ(kit::httpExchange(server.port(), kit::httpGet("/"), 5000).status(), 200);
  struct Case {
    const char *what;
    std::string request;
    int status;  // of the first response; 0: none (the server waits for the rest)
    bool closes;
    int responses;  // on each connection
  } cases[] = {
      {"a head of 16 KiB with its blank line", head_of_size(kHeadBound), 200, false, 1},
      {"one byte over 16 KiB", head_of_size(kHeadBound + 1), 431, true, 1},
      {"400 KiB, its end never sent", unfinished_head(400 * 1024, 8192), 431, true, 1},
      {"just under 16 KiB, its end not yet sent", unfinished_head(kHeadBound - 100), 0, false, 0},
      {"120 short fields", many_fields(120), 400, true, 1},
      {"two different Content-Length values, a request as the body",
       kRequestLine + "Content-Length: 0\r\nContent-Length: " + std::to_string(kHidden.size()) + "\r\n\r\n" + kHidden,
       400, true, 1},
      {"Content-Length with chunked coding and a smuggled second request",
       kRequestLine + "Content-Length: " + std::to_string(5 + kHidden.size()) +
           "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + kHidden,
       400, true, 1},
      {"Transfer-Encoding twice",
       kRequestLine + "Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + kHidden, 400, true,
       1},
      {"the same Content-Length twice, then a second request",
       kRequestLine + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nab" + kHidden, 200, false, 2},
  };
  const int descriptors = kit::openDescriptorCount(server.pid());
  for (const Case &c : cases) {
    // The connections of the case before are gone, so that they count
    // against no limit.
    for (int i = 0; i < 250 && kit::openDescriptorCount(server.pid()) > descriptors; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(kit::resetPeakRss(server.pid()), "");
    const long before = kit::procStatusValue(server.pid(), "VmRSS");
    kit::HeldRequestOptions options;
    options.port = server.port();
    options.connections = kConnections;
    options.request = c.request;
    options.awaitResponses = c.responses;
    kit::HeldRequests held(options);
    const long peak = kit::procStatusValue(server.pid(), "VmHWM");

    std::map<int, int> expected = {{c.status, kConnections}};
    EXPECT_EQ(held.statuses(), expected) << c.what;
    EXPECT_EQ(held.closedByServer(), c.closes ? kConnections : 0) << c.what;
    EXPECT_EQ(held.responses(), c.responses * kConnections) << c.what;
    if (kMemoryIsTheServersOwn) {
      EXPECT_LE(peak - before, kMostKibPerConnection * kConnections)
          << c.what << ": " << (peak - before) / kConnections << " KiB per connection";
    }
  }
}

TEST(HostileHeads, TheBoundIsAnOption) {
  kit::ScratchDir dir;
  kit::ServerProcess server(server_command(dir.file("stats.db"), {"--max-request-head-kib", "4"}));
  struct Case {
    std::string request;
    int status;
  } cases[] = {{head_of_size(4096), 200}, {head_of_size(4097), 431}, {unfinished_head(8192), 431}};
  for (const Case &c : cases)
    EXPECT_EQ(kit::httpExchange(server.port(), c.request, 5000).status(), c.status) << c.request.size();
}

TEST(HostileHeads, KeepAliveAndPipelinedRequestsPassTheGuardEveryTime) {
  kit::ScratchDir dir;
  kit::ServerProcess server(server_command(dir.file("stats.db")));
  const std::string get = kit::httpGet("/getXML.php?group=1&limit=10");
  const std::string whole = head_of_size(10 * 1024);
  const std::string over = unfinished_head(20 * 1024);
  struct Step {
    std::string bytes;
    size_t responses;  // on the connection so far, once these bytes are answered
  };
  struct Case {
    const char *what;
    std::vector<Step> steps;
    std::vector<int> statuses;
    bool closes;
  } cases[] = {
      {"three requests one after the other", {{get, 1}, {get, 2}, {get, 3}}, {200, 200, 200}, false},
      {"three requests in one write", {{get + get + get, 3}}, {200, 200, 200}, false},
      {"a head in pieces, each its own read",
       {{whole.substr(0, 3000), 0}, {whole.substr(3000, 4000), 0}, {whole.substr(7000), 1}},
       {200},
       false},
      {"a request, then a head over the bound in the same write", {{get + over, 2}}, {200, 431}, true},
      {"a request, then a head over the bound after the reply", {{get, 1}, {over, 2}}, {200, 431}, true},
      {"two in one write, then a head over the bound", {{get + get, 2}, {over, 3}}, {200, 200, 431}, true},
      {"a head over the bound in pieces after a reply",
       {{get, 1}, {over.substr(0, 9000), 1}, {over.substr(9000), 2}},
       {200, 431},
       true},
  };
  for (const Case &c : cases) {
    kit::HttpConnection connection(server.port());
    ASSERT_TRUE(connection.connected()) << c.what;
    kit::HttpResult result;
    // A step that expects no new response waits only a little for one.
    size_t previous = 0;
    for (const Step &step : c.steps) {
      result = connection.exchange(step.bytes, step.responses, step.responses > previous ? 5000 : 200);
      previous = step.responses;
    }
    if (!c.closes) result = connection.exchange("", c.statuses.size() + 1, 300);  // stays open
    std::vector<int> statuses;
    for (const kit::HttpResponse &response : result.responses) statuses.push_back(response.status);
    EXPECT_EQ(statuses, c.statuses) << c.what;
    if (c.closes) result = connection.exchange("", c.statuses.size() + 1, 2000);
    EXPECT_EQ(result.closed, c.closes) << c.what;
  }
}

}  // namespace
}  // namespace quintara
