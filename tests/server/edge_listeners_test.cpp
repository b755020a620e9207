// quintara-server on the internet, alone: several listeners, its own TLS
// with the certificate swapped by SIGHUP under an open connection, the
// access log and its reopening, forwarding headers from untrusted peers, and
// PROXY protocol listeners against real connections.
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/loopback_http_client.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "support/test_certificate.h"
#include "support/tls_session.h"
#include "support/wait_until.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace quintara {
namespace {

// Connection: close makes the server end the connection after its answer; each extra header must
// end with CRLF, and the final CRLF ends the header block.
std::string get(const std::string &target, const std::string &extra_headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: stats.example\r\nConnection: close\r\n" + extra_headers + "\r\n";
}

TEST(EdgeServer, ListensWhereToldAndNamesEachListenerInOrder) {
  kit::ScratchDir dir;
  kit::CertificateFiles cert = kit::makeCertificate(dir.path(), "site", "first.example", 1001);
  // Port 0 lets the system pick each port, which the test reads back per listener; the second -l
  // is the second plain http listener, so it is asked for with index 1.
  kit::ServerProcess server(server_command(
      dir.file("stats.db"), {"-l", "127.0.0.1:0", "--proxy-listen", "127.0.0.1:0", "--tls-listen", "127.0.0.1:0", "-l",
                             "[::1]:0", "--tls-cert", cert.certificate, "--tls-key", cert.key}));
  EXPECT_EQ(server.host(), "127.0.0.1");  // the first -l stays first
  int proxy_port = server.listenerPort("http", 0, " (PROXY protocol)");
  int tls_port = server.listenerPort("https");
  int ipv6_port = server.listenerPort("http", 1);
  ASSERT_GT(proxy_port, 0);
  ASSERT_GT(tls_port, 0);
  ASSERT_GT(ipv6_port, 0);
  EXPECT_EQ(kit::httpExchange(server.port(), get("/"), 5000).status(), 200);
  EXPECT_EQ(kit::httpExchange(ipv6_port, get("/"), 5000, kit::ReadUntil::FirstResponse, "::1", "::1").status(), 200);
  EXPECT_EQ(kit::httpExchange(proxy_port, "PROXY TCP4 198.51.100.7 10.0.0.1 5000 80\r\n" + get("/"), 5000).status(),
            200);
  // -k accepts the self-signed test certificate, -o /dev/null drops the body and -w prints only
  // the status code, so out holds just the three digits.
  kit::CommandResult tls = kit::runCommand({"curl", "-s", "-k", "-o", "/dev/null", "-w", "%{http_code}",
                                            "https://127.0.0.1:" + std::to_string(tls_port) + "/"},
                                           10000);
  EXPECT_EQ(tls.out, "200");
}

TEST(EdgeServer, RefusesToStartWithoutACertificateAndKeyItCanUse) {
  kit::ScratchDir dir;
  kit::CertificateFiles one = kit::makeCertificate(dir.path(), "one", "one.example", 1);
  kit::CertificateFiles other = kit::makeCertificate(dir.path(), "other", "other.example", 2);
  std::string not_pem = dir.write("not.pem", "no certificate here\n");
  struct Case {
    std::string label;
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {"no cert or key", {}, "--tls-listen needs --tls-cert FILE and --tls-key FILE"},
      {"no key", {"--tls-cert", one.certificate}, "--tls-listen needs --tls-cert FILE and --tls-key FILE"},
      {"missing file", {"--tls-cert", dir.file("missing.pem"), "--tls-key", one.key}, "missing.pem: cannot read"},
      {"not a certificate", {"--tls-cert", not_pem, "--tls-key", one.key}, "not.pem: no certificate in it"},
      {"not a key", {"--tls-cert", one.certificate, "--tls-key", not_pem}, "not.pem: no private key in it"},
      {"another's key", {"--tls-cert", one.certificate, "--tls-key", other.key}, "not the key of the certificate"},
  };
  for (const Case &c : cases) {
    kit::ChildOptions command = server_command(dir.file("stats.db"), c.options);
    // Inserted right after the program path, so every case asks for TLS and only the certificate
    // options differ.
    command.argv.insert(command.argv.begin() + 1, {"--tls-listen", "127.0.0.1:0"});
    kit::CommandResult run = kit::runCommand(command, 10000);
    EXPECT_NE(run.status, 0) << c.label;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.label << ": " << run.err;
    EXPECT_EQ(run.out.find("listening"), std::string::npos) << c.label;
  }
}

TEST(EdgeServer, SighupSwapsTheCertificateForNewConnectionsAndKeepsOpenOnes) {
  kit::ScratchDir dir;
  kit::CertificateFiles first = kit::makeCertificate(dir.path(), "first", "first.example", 1001);
  kit::CertificateFiles second = kit::makeCertificate(dir.path(), "second", "second.example", 1002);
  kit::CertificateFiles live{dir.file("live.pem"), dir.file("live.key")};
  // The server is pointed at the live names, so a later rename over them swaps the files without
  // changing its options.
  ASSERT_EQ(std::rename(first.certificate.c_str(), live.certificate.c_str()), 0);
  ASSERT_EQ(std::rename(first.key.c_str(), live.key.c_str()), 0);
  kit::ServerProcess server(server_command(
      dir.file("stats.db"), {"--tls-listen", "127.0.0.1:0", "--tls-cert", live.certificate, "--tls-key", live.key}));
  const int port = server.listenerPort("https");
  ASSERT_GT(port, 0);
  const std::string keep_alive = "GET / HTTP/1.1\r\nHost: stats.example\r\n\r\n";

  // Opened before the swap, this session keeps the first certificate, showing that SIGHUP leaves
  // open connections alone.
  kit::TlsSession kept(port);
  EXPECT_EQ(kept.subject(), "CN = first.example");
  ASSERT_TRUE(kept.exchange(keep_alive, 1, 5000));

  // As a certificate renewal does: the new files take the old names.
  ASSERT_EQ(std::rename(second.certificate.c_str(), live.certificate.c_str()), 0);
  ASSERT_EQ(std::rename(second.key.c_str(), live.key.c_str()), 0);
  server.signal(SIGHUP);
  // The reload follows the signal asynchronously, so new sessions are opened every 100 ms for up
  // to 5 s until one presents the second certificate.
  EXPECT_TRUE(kit::waitUntil([&] { return kit::TlsSession(port).subject() == "CN = second.example"; }, 5000, 100));
  EXPECT_TRUE(kept.exchange(keep_alive, 2, 5000)) << "the connection opened before the swap still answers";
  EXPECT_TRUE(kept.open());

  // A broken file on SIGHUP leaves the certificate in use as it is.
  dir.write("live.pem", "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n");
  server.signal(SIGHUP);
  EXPECT_TRUE(kit::waitUntil(
      [&] { return server.errors().find("keeping the certificate in use: ") != std::string::npos; }, 5000));
  // A new session still gets the second certificate, so a failed reload changes nothing already
  // loaded.
  EXPECT_EQ(kit::TlsSession(port).subject(), "CN = second.example");
  EXPECT_TRUE(kept.exchange(keep_alive, 3, 5000));
  // stop returns the exit status after SIGTERM; 0 shows the earlier SIGHUPs left the process
  // running normally.
  EXPECT_EQ(server.stop(SIGTERM), 0) << "SIGHUP does not end the server";
}

TEST(EdgeServer, AccessLogNamesEachClientAndIsReopenedOnSighup) {
  kit::ScratchDir dir;
  const std::string log = dir.file("access.log");
  kit::ServerProcess server(
      server_command(dir.file("stats.db"), {"--access-log", log, "--trusted-proxy", "127.0.0.1"}));
  auto fetch = [&](const std::string &source, const std::string &headers = "") {
    // The target carries double quotes, which the log must escape, and source sets the local
    // address the connection comes from.
    return kit::httpExchange(server.port(), get("/no-such-page?x=\"1\"", headers), 5000, kit::ReadUntil::FirstResponse,
                             source)
        .status();
  };
  ASSERT_EQ(fetch("127.0.0.2", "User-Agent: Crane/2.0\r\nReferer: http://links.example/\r\n"), 404);
  // X-Forwarded-For from a peer that is no trusted proxy changes nothing.
  ASSERT_EQ(fetch("127.0.0.3", "X-Forwarded-For: 203.0.113.9\r\n"), 404);
  // From the trusted one it names the client.
  ASSERT_EQ(fetch("127.0.0.1", "X-Forwarded-For: 198.51.100.1, 203.0.113.10\r\n"), 404);
  // Log lines may be written after the answers, so the test waits for the line of the last request
  // before reading the file.
  ASSERT_TRUE(kit::waitUntil([&] { return kit::linesStartingWith(kit::readFile(log), "203.0.113.10") == 1; }, 5000));
  std::string text = kit::readFile(log);
  // Combined log format: client, two dashes, the time in brackets, the quoted request line with
  // each quote written as \x22, status, a byte count, referer and user agent.
  std::regex combined(
      R"(127\.0\.0\.2 - - \[\d\d/[A-Z][a-z]{2}/\d{4}:\d\d:\d\d:\d\d [+-]\d{4}\] "GET /no-such-page\?x=\\x221\\x22 HTTP/1\.1" 404 \d+ "http://links\.example/" "Crane/2\.0"\n)");
  EXPECT_TRUE(std::regex_search(text, combined)) << text;
  EXPECT_EQ(kit::linesStartingWith(text, "127.0.0.3"), 1) << text;
  EXPECT_EQ(kit::linesStartingWith(text, "203.0.113.9"), 0) << text;
  EXPECT_EQ(kit::linesStartingWith(text, "127.0.0.1"), 0) << text;

  // logrotate moves the file away, then signals.
  ASSERT_EQ(std::rename(log.c_str(), (log + ".1").c_str()), 0);
  // The server still holds the renamed file open, so this request goes into access.log.1 until the
  // signal.
  ASSERT_EQ(fetch("127.0.0.4"), 404);
  server.signal(SIGHUP);
  ASSERT_TRUE(kit::waitUntil(
      [&] {
        fetch("127.0.0.5");
        return kit::linesStartingWith(kit::readFile(log), "127.0.0.5") > 0;
      },
      5000));
  EXPECT_EQ(kit::linesStartingWith(kit::readFile(log + ".1"), "127.0.0.4"), 1)
      << "written to the old file until the signal";
  EXPECT_EQ(kit::linesStartingWith(kit::readFile(log), "127.0.0.4"), 0);
}

TEST(EdgeServer, ConnectionsOfATrustedProxyCountAsTheClientTheyName) {
  kit::ScratchDir dir;
  kit::ServerProcess server(
      server_command(dir.file("stats.db"), {"--trusted-proxy", "127.0.0.1", "--max-connections-per-address", "1"}));
  auto for_client = [](const std::string &client) {
    return "GET / HTTP/1.1\r\nHost: stats.example\r\nX-Forwarded-For: " + client + "\r\n\r\n";
  };
  // The proxy's kept connection counts as the client of its last request.
  kit::HttpConnection kept(server.port());
  ASSERT_EQ(kept.exchange(for_client("203.0.113.20"), 1, 5000).status(), 200);
  kit::HttpConnection other(server.port());
  // The proxy's second connection names the same client, whose one slot kept already holds, so it
  // is answered 503.
  kit::HttpResult refused = other.exchange(for_client("203.0.113.20"), 1, 5000);
  EXPECT_EQ(refused.status(), 503) << "one connection for 203.0.113.20 is its share";
  // After the refusal the server closes the connection, so this second request gets no answer of
  // its own.
  kit::HttpResult after = other.exchange(for_client("203.0.113.24"), 2, 3000);
  EXPECT_TRUE(after.closed && after.responses.size() == 1) << "the refused connection is closed";
  kit::HttpConnection third(server.port());
  EXPECT_EQ(third.exchange(for_client("203.0.113.21"), 1, 5000).status(), 200)
      << "the proxy itself has more than one connection";
  // A peer that is no proxy is counted by its own address at once.
  kit::HttpConnection direct(server.port(), "127.0.0.2");
  ASSERT_EQ(direct.exchange(for_client("203.0.113.22"), 1, 5000).status(), 200);
  kit::HttpResult second_direct =
      kit::httpExchange(server.port(), for_client("203.0.113.23"), 3000, kit::ReadUntil::FirstResponse, "127.0.0.2");
  EXPECT_TRUE(second_direct.responses.empty() && second_direct.closed);
}

TEST(EdgeServer, ProxyListenerTakesTheClientFromTheHeaderAndClosesOnABadOne) {
  kit::ScratchDir dir;
  const std::string log = dir.file("access.log");
  kit::ServerProcess server(
      server_command(dir.file("stats.db"), {"--proxy-listen", "127.0.0.1:0", "--access-log", log,
                                            "--max-connections-per-address", "1", "--request-timeout-s", "1"}));
  const int port = server.listenerPort("http", 0, " (PROXY protocol)");
  ASSERT_GT(port, 0);
  // Built by hand: the 16-byte prefix with command 0x21, family 0x11 and body length 12, then the
  // twelve address bytes.
  const std::string v2_header = std::string("\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0c", 16) +
                                std::string("\xC6\x33\x64\x07\x0A\x00\x00\x01\x15\xB3\x00\x50", 12);  // 198.51.100.7
  struct Case {
    std::string label;
    std::string header;
    std::string logged;  // the address in the access log; empty: the connection is closed unanswered
  } cases[] = {
      {"v1", "PROXY TCP4 203.0.113.5 10.0.0.1 40000 80\r\n", "203.0.113.5"},
      {"v1 IPv6", "PROXY TCP6 2001:db8::5 2001:db8::1 40000 80\r\n", "2001:db8::5"},
      {"v2", v2_header, "198.51.100.7"},
      {"none", "", ""},
      {"bad address", "PROXY TCP4 203.0.113.500 10.0.0.1 40000 80\r\n", ""},
      {"v2 version 3", std::string(v2_header).replace(12, 1, "\x31"), ""},
  };
  // Each case uses a new connection; an empty header leaves a plain request on a PROXY listener,
  // which ends like a malformed header in a close with no response, and overwriting byte 12, the
  // one after the signature, with 0x31 makes version 3.
  for (const Case &c : cases) {
    kit::HttpResult result = kit::httpExchange(port, c.header + get("/"), 5000);
    if (c.logged.empty()) {
      EXPECT_TRUE(result.closed && result.responses.empty()) << c.label << ": " << result.received;
      continue;
    }
    EXPECT_EQ(result.status(), 200) << c.label;
    EXPECT_TRUE(kit::waitUntil([&] { return kit::linesStartingWith(kit::readFile(log), c.logged) == 1; }, 5000))
        << c.label;
  }
  // The connection limit counts the client the header names: one waiting
  // connection of 203.0.113.5 leaves no room for another of it, but for
  // another client.
  int held = kit::connectLoopback(port);
  std::string header = "PROXY TCP4 203.0.113.5 10.0.0.1 40000 80\r\n";
  ASSERT_EQ(write(held, header.data(), header.size()), static_cast<ssize_t>(header.size()));
  EXPECT_TRUE(kit::waitUntil([&] { return kit::httpExchange(port, header + get("/"), 2000).responses.empty(); }, 3000));
  EXPECT_EQ(kit::httpExchange(port, "PROXY TCP4 203.0.113.6 10.0.0.1 40000 80\r\n" + get("/"), 5000).status(), 200);
  // A header that never comes: closed after the request timeout.
  kit::HttpResult silent = kit::httpExchange(port, "", 5000, kit::ReadUntil::Close);
  EXPECT_TRUE(silent.closed && !silent.timedOut);
  close(held);
}

}  // namespace
}  // namespace quintara
