// What goes over the wire: a report's reply leaves in one write (status
// line, header and the chunk a box logs), HEAD on the report path stores
// nothing, HTTP/1.0 gets a body without chunked coding, and documents keep
// the connection for the next request.
#include "fleet/report_client.h"
#include "protocol/report_fields.h"
#include "sample_reports.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/loopback_http_client.h"
#include "support/proc_info.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "test_server.h"
#include "xml_tree.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quintara {
namespace {

std::string report_request(const BoxReport &report, const char *method, const char *version) {
  return std::string(method) + " " + box_target(report) + " " + version +
         "\r\nHost: 127.0.0.1\r\nUser-Agent: v0.1.6\r\n\r\n";
}

std::string devices(const HttpEndpoint &server) {
  HttpExchange document = http_get(server, "/getXML.php?group=2", ReadMode::WholeReply);
  auto root = parse_xml(reply_body(document.reply));
  return root && !root->all("db").empty() ? root->all("db")[0]->child_text("devices") : "no document";
}

// Sends the request on a fresh connection, waits until the server has sent
// everything and closed, then receives once, as a box does.
std::string one_receive_after_the_close(const HttpEndpoint &server, const std::string &request) {
  int sock = kit::connectLoopback(server.port);
  std::string received;
  if (sock >= 0 && send(sock, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
    pollfd closed{sock, POLLRDHUP, 0};
    poll(&closed, 1, 5000);
    char buffer[1024];
    ssize_t got = recv(sock, buffer, sizeof buffer, 0);
    if (got > 0) received.assign(buffer, static_cast<size_t>(got));
  }
  close(sock);
  return received;
}

TEST(ReplyBytes, AReportsReplyIsOneWriteOfStatusHeaderAndChunk) {
  if (!kit::installed("strace")) GTEST_SKIP() << "strace is not installed";
  kit::ScratchDir dir;
  const std::string trace = dir.file("trace");
  kit::ChildOptions command = server_command(dir.file("stats.db"));
  // Every system call that writes to a socket, with the bytes it writes.
  command.argv.insert(command.argv.begin(),
                      {"strace", "-f", "-qq", "-s", "4096", "-e", "trace=write,writev,sendto,sendmsg", "-o", trace});
  kit::ServerProcess server(command);
  HttpEndpoint endpoint = endpoint_of(server);
  BoxReport good = sample_box("001A2B3C4D21", "ulla");
  BoxReport wrong = good;
  wrong.password = "guessed";

  std::string stored = one_receive_after_the_close(endpoint, report_request(good, "GET", "HTTP/1.1"));
  std::string refused = one_receive_after_the_close(endpoint, report_request(wrong, "GET", "HTTP/1.1"));
  // The server is strace's child: it ends first, then strace with it.
  for (pid_t traced : kit::childrenOf(server.pid())) kill(traced, SIGTERM);
  server.stop(SIGTERM);

  ASSERT_EQ(stored.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << stored;
  EXPECT_EQ(first_chunk_text(stored), "stored: uptime 0d 01h 23m, record 0d 01h 23m");
  EXPECT_EQ(first_chunk_text(refused), "refused: wrong password for this user name");
  // The trace has one call per reply, holding the status line and the
  // chunk's end alike: no write of a header alone.
  std::string calls = kit::readFile(trace);
  for (const char *status : {"HTTP/1.1 200 OK", "HTTP/1.1 403 Forbidden"}) {
    size_t at = calls.find(status);
    ASSERT_NE(at, std::string::npos) << status << "\n" << calls;
    size_t line_end = calls.find('\n', at);
    std::string call = calls.substr(at, line_end - at);
    EXPECT_NE(call.find("Transfer-Encoding: chunked"), std::string::npos) << call;
    EXPECT_NE(call.find("0\\r\\n\\r\\n"), std::string::npos) << call;
    EXPECT_EQ(calls.find(status, at + 1), std::string::npos) << "a second write with " << status;
  }
}

TEST(ReplyBytes, HeadOnTheReportPathStoresNothing) {
  TestServer server;
  BoxReport report = sample_box("001A2B3C4D22", "vera");
  HttpExchange head =
      http_exchange(server.endpoint(), report_request(report, "HEAD", "HTTP/1.1"), ReadMode::WholeReply);
  EXPECT_EQ(head.status, 405);
  EXPECT_NE(head.reply.find("Allow: GET\r\n"), std::string::npos) << head.reply;
  EXPECT_EQ(reply_body(head.reply), "");
  EXPECT_EQ(devices(server.endpoint()), "0");
  // The same report by GET is stored: HEAD was refused for its method only.
  EXPECT_EQ(http_exchange(server.endpoint(), report_request(report, "GET", "HTTP/1.1"), ReadMode::WholeReply).status,
            200);
  EXPECT_EQ(devices(server.endpoint()), "1");

  // HEAD on a document: its header, with the length of the body it leaves out.
  HttpExchange document_head = http_exchange(
      server.endpoint(), "HEAD /getXML.php?group=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", ReadMode::WholeReply);
  HttpExchange document = http_get(server.endpoint(), "/getXML.php?group=2", ReadMode::WholeReply);
  EXPECT_EQ(document_head.status, 200);
  EXPECT_EQ(reply_body(document_head.reply), "");
  EXPECT_NE(document_head.reply.find("Content-Length: " + std::to_string(reply_body(document.reply).size())),
            std::string::npos)
      << document_head.reply;
}

TEST(ReplyBytes, Http10GetsABodyWithoutChunkedCoding) {
  TestServer server;
  struct Case {
    const char *what;
    std::string request;
    int status;
    std::string body_start;
  } cases[] = {
      {"report", report_request(sample_box("001A2B3C4D23", "wim"), "GET", "HTTP/1.0"), 200, "stored: uptime"},
      {"refusal", "GET /data/morvo_in.pl?bad HTTP/1.0\r\n\r\n", 400, "refused: report is not Base64"},
      {"document", "GET /getXML.php?group=2 HTTP/1.0\r\n\r\n", 200, "<?xml"},
  };
  for (const Case &c : cases) {
    HttpExchange exchange = http_exchange(server.endpoint(), c.request, ReadMode::WholeReply);
    EXPECT_EQ(exchange.status, c.status) << c.what;
    EXPECT_EQ(exchange.reply.find("chunked"), std::string::npos) << c.what << "\n" << exchange.reply;
    EXPECT_EQ(reply_body(exchange.reply).rfind(c.body_start, 0), 0u) << c.what << "\n" << exchange.reply;
  }
}

TEST(ReplyBytes, DocumentsKeepTheConnectionForTheNextRequest) {
  TestServer server;
  const std::string request = "GET /getXML.php?group=2&limit=10 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  int sock = kit::connectLoopback(server.endpoint().port);
  ASSERT_GE(sock, 0);
  // Two requests on one connection, the second sent after the first reply.
  std::string received;
  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(send(sock, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    while (received.find("</uptime>", received.find("HTTP/1.1 200", 0) + 1) == std::string::npos ||
           (round == 2 && received.rfind("</uptime>") == received.find("</uptime>"))) {
      pollfd readable{sock, POLLIN, 0};
      char buffer[4096];
      ssize_t got = poll(&readable, 1, 5000) == 1 ? recv(sock, buffer, sizeof buffer, 0) : 0;
      ASSERT_GT(got, 0) << "the connection ended after reply " << round - 1 << ":\n" << received;
      received.append(buffer, static_cast<size_t>(got));
    }
  }
  close(sock);
  EXPECT_NE(received.find("Connection: keep-alive"), std::string::npos) << received;
  EXPECT_NE(received.find("HTTP/1.1 200", 1), std::string::npos) << received;
}

}  // namespace
}  // namespace quintara
