// quintara-server behind nginx, as the README deploys it: nginx ends TLS for
// the pages and passes the boxes' reports over plain HTTP, naming each client
// in X-Forwarded-For (packaging/server/nginx-example.conf, the README's own
// example); and nginx's stream proxy passing connections with a PROXY
// protocol header. The server must see, log and limit each client by its own
// address, not nginx's.
#include "sample_reports.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/loopback_http_client.h"
#include "support/loopback_ports.h"
#include "support/nginx_process.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "support/test_certificate.h"
#include "support/wait_until.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace quintara {
namespace {

// Replaces the one place `from` stands in the text; false when it is not there.
bool replace_once(std::string &text, const std::string &from, const std::string &to) {
  size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}

std::string loopback_url_port(const std::string &scheme, int port) {
  return scheme + "://127.0.0.1:" + std::to_string(port);
}

// A box's report as a box sends it, from the source address.
int report_from(int port, const std::string &source, const BoxReport &report) {
  return kit::httpExchange(port, "GET " + box_target(report) + " HTTP/1.0\r\nHost: stats.example.org\r\n\r\n", 10000,
                           kit::ReadUntil::FirstResponse, source)
      .status();
}

TEST(EdgeNginx, ServesPagesOverTlsAndReportsOverHttpWithEachClientsOwnAddress) {
  if (std::string missing = kit::nginxMissing(); !missing.empty()) GTEST_SKIP() << missing;
  if (!kit::installed("curl")) GTEST_SKIP() << "curl is not installed";
  kit::ScratchDir dir;
  const std::string log = dir.file("access.log");
  kit::ServerProcess server(server_command(
      dir.file("stats.db"), {"--trusted-proxy", "127.0.0.1", "--access-log", log, "--registrations-per-address", "3"}));
  kit::CertificateFiles cert = kit::makeCertificate(dir.path(), "site", "stats.example.org", 7);

  // The example as the README shows it, moved to free loopback ports and
  // this test's certificate.
  std::string config = kit::readFile(QUINTARA_SOURCE_DIR "/packaging/server/nginx-example.conf");
  const int tls_port = kit::unusedLoopbackPort();
  int plain_port = kit::unusedLoopbackPort();
  while (plain_port == tls_port) plain_port = kit::unusedLoopbackPort();
  ASSERT_TRUE(replace_once(config, "server 127.0.0.1:8080;", "server " + server.address() + ";"));
  ASSERT_TRUE(replace_once(config, "listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(tls_port) + " ssl;"));
  ASSERT_TRUE(replace_once(config, "listen 80;", "listen 127.0.0.1:" + std::to_string(plain_port) + ";"));
  ASSERT_TRUE(replace_once(config, "/etc/ssl/certs/stats.example.org.pem", cert.certificate));
  ASSERT_TRUE(replace_once(config, "/etc/ssl/private/stats.example.org.key", cert.key));
  kit::NginxConfig nginx_config;
  nginx_config.http = config;
  nginx_config.workers = 2;
  nginx_config.ports = {tls_port, plain_port};
  kit::NginxProcess nginx(dir.file("nginx"), nginx_config);

  // 150 fetches at once over TLS, 30 from each of five client addresses,
  // while boxes report over plain HTTP.
  constexpr int kClients = 5, kFetchesEach = 30;
  std::vector<std::unique_ptr<kit::ChildProcess>> fetchers;
  for (int client = 0; client < kClients; ++client) {
    kit::ChildOptions curl;
    curl.argv = {"curl",
                 "-s",
                 "-k",
                 "--parallel",
                 "--parallel-immediate",
                 "--parallel-max",
                 "30",
                 "--interface",
                 kit::loopbackAddress(2 + client),
                 "-w",
                 "%{http_code}\\n"};
    for (int i = 0; i < kFetchesEach; ++i)
      curl.argv.insert(curl.argv.end(),
                       {"-o", "/dev/null", loopback_url_port("https", tls_port) + "/?n=" + std::to_string(i)});
    curl.unsetEnv = kit::proxyVariables;
    fetchers.push_back(std::make_unique<kit::ChildProcess>(curl));
  }
  for (int box = 0; box < 3; ++box) {
    std::string mac = "00AA00BB00" + std::to_string(10 + box);
    EXPECT_EQ(report_from(plain_port, "127.0.0.7", sample_box(mac, "wren")), 200) << mac;
  }
  for (int client = 0; client < kClients; ++client) {
    ASSERT_EQ(fetchers[static_cast<size_t>(client)]->waitExit(60000), 0);
    std::string codes = fetchers[static_cast<size_t>(client)]->out();
    EXPECT_EQ(codes,
              [] {
                std::string all;
                for (int i = 0; i < kFetchesEach; ++i) all += "200\n";
                return all;
              }())
        << "client " << client << ": " << nginx.errorLog();
  }
  ASSERT_TRUE(kit::waitUntil([&] { return kit::linesStartingWith(kit::readFile(log), "127.0.0.7") == 3; }, 5000));
  std::string text = kit::readFile(log);
  for (int client = 0; client < kClients; ++client)
    EXPECT_EQ(kit::linesStartingWith(text, kit::loopbackAddress(2 + client)), kFetchesEach) << client;
  EXPECT_EQ(kit::linesStartingWith(text, "127.0.0.1"), 0) << "nginx's own address is never the client";

  // One client registering box after box behind the proxy meets its own
  // limit; another behind the same proxy does not.
  for (int box = 0; box < 5; ++box) {
    std::string mac = "00CC00DD00" + std::to_string(10 + box);
    EXPECT_EQ(report_from(plain_port, "127.0.0.9", sample_box(mac, "moth" + std::to_string(box))), box < 3 ? 200 : 429)
        << box;
  }
  EXPECT_EQ(report_from(plain_port, "127.0.0.10", sample_box("00EE00FF0010", "lark")), 200);
  // Pages on plain HTTP move to HTTPS.
  EXPECT_EQ(kit::httpExchange(plain_port, "GET / HTTP/1.0\r\n\r\n", 5000).status(), 301);
}

TEST(EdgeNginx, StreamProxyPassesTheClientInAProxyProtocolHeader) {
  if (std::string missing = kit::nginxMissing(true); !missing.empty()) GTEST_SKIP() << missing;
  kit::ScratchDir dir;
  const std::string log = dir.file("access.log");
  kit::ServerProcess server(
      server_command(dir.file("stats.db"), {"--proxy-listen", "127.0.0.1:0", "--access-log", log}));
  const int proxy_port = server.listenerPort("http", 0, " (PROXY protocol)");
  ASSERT_GT(proxy_port, 0);
  const int port = kit::unusedLoopbackPort();
  kit::NginxConfig nginx_config;
  nginx_config.stream = "  server {\n    listen 127.0.0.1:" + std::to_string(port) +
                        ";\n    proxy_pass 127.0.0.1:" + std::to_string(proxy_port) +
                        ";\n    proxy_protocol on;\n  }\n";
  nginx_config.ports = {port};
  kit::NginxProcess nginx(dir.file("nginx"), nginx_config);
  for (const std::string source : {"127.0.0.5", "127.0.0.6"}) {
    kit::HttpResult result = kit::httpExchange(port, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 5000,
                                               kit::ReadUntil::FirstResponse, source);
    EXPECT_EQ(result.status(), 200) << source << ": " << nginx.errorLog();
  }
  ASSERT_TRUE(kit::waitUntil([&] { return kit::linesStartingWith(kit::readFile(log), "127.0.0.6") == 1; }, 5000));
  EXPECT_EQ(kit::linesStartingWith(kit::readFile(log), "127.0.0.5"), 1);
  EXPECT_EQ(kit::linesStartingWith(kit::readFile(log), "127.0.0.1"), 0);
}

}  // namespace
}  // namespace quintara
