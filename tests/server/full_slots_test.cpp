// Every connection slot taken by connections that send no request: a new
// client is still answered, each time, because the one that has waited
// longest makes room; and an IPv6 host counts by its /64, so new addresses
// of its own block do not get it more than its share.
#include "support/loopback_http_client.h"
#include "support/net_namespace.h"
#include "support/proc_info.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "support/slow_clients.h"
#include "test_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quintara {
namespace {

constexpr int kSlots = 200;

template <typename Condition>
bool eventually(Condition condition, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(FullSlots, ANewClientIsAnsweredEachTimeWhileIdleConnectionsTakeEverySlot) {
  kit::ScratchDir dir;
  kit::ServerProcess server(server_command(dir.file("stats.db"), {"--max-connections", std::to_string(kSlots)}));
  // More idle connections than slots, from 127.0.0.2 and up, each opened
  // again as soon as the server drops it: the slots stay full.
  kit::SlowClientOptions idle;
  idle.port = server.port();
  idle.connections = kSlots + 60;
  idle.perSourceAddress = 20;
  idle.trickle = false;
  idle.reopen = true;
  idle.requireAll = false;
  kit::SlowClients clients(idle);
  ASSERT_TRUE(eventually([&] { return kit::openDescriptorCount(server.pid()) >= kSlots; }, 10));

  int answered = 0;
  const int requests = 20;
  std::string statuses;
  for (int i = 0; i < requests; ++i) {
    int status = kit::httpExchange(server.port(), kit::httpGet("/"), 3000).status();
    answered += status == 200;
    statuses += std::to_string(status) + " ";
  }
  EXPECT_EQ(answered, requests) << "statuses: " << statuses << "\n" << server.errors();
  // Room was made by dropping idle ones, which came back.
  EXPECT_GT(clients.closedByServer(), 0);
  EXPECT_GE(clients.open(), kSlots);
}

TEST(FullSlots, KeepAliveConnectionsIdleAfterTheirReplyMakeRoomToo) {
  kit::ScratchDir dir;
  kit::ServerProcess server(server_command(dir.file("stats.db"), {"--max-connections", std::to_string(kSlots)}));
  const std::string get = kit::httpGet("/getXML.php?group=1&limit=10");
  std::vector<std::unique_ptr<kit::HttpConnection>> kept;
  for (int i = 0; i < kSlots; ++i) {
    kept.push_back(std::make_unique<kit::HttpConnection>(server.port(), kit::loopbackAddress(2 + i / 50)));
    ASSERT_EQ(kept.back()->exchange(get, 1, 5000).status(), 200) << i;
  }
  // One of them, idle since its reply, makes room: the newcomer is answered.
  EXPECT_EQ(kit::httpExchange(server.port(), get, 3000).status(), 200);
  int closed = 0;
  for (auto &connection : kept) closed += connection->exchange("", 2, 10).closed;
  EXPECT_EQ(closed, 1);
}

// In a network of its own, loopback holds addresses of two /64 blocks.
TEST(FullSlots, AnIpv6HostCountsByItsSlash64) {
  std::string why;
  std::string seen = kit::inPrivateNetwork(
      [](std::string *cannot) -> std::string {
        for (const char *address : {"fd00:64:1::10", "fd00:64:1::11", "fd00:64:1::12", "fd00:64:2::10"}) {
          kit::CommandResult added =
              kit::runCommand({"ip", "-6", "addr", "add", std::string(address) + "/64", "dev", "lo", "nodad"});
          if (added.status != 0) {
            *cannot = "cannot add an IPv6 address to loopback: " + added.err;
            return "";
          }
        }
        kit::ScratchDir dir;
        kit::ServerProcess server(
            server_command(dir.file("stats.db"), {"-l", "[::]:0", "--max-connections-per-address", "2"}));
        // Two idle connections from two addresses of one /64 take its share.
        std::vector<int> held;
        for (const char *source : {"fd00:64:1::10", "fd00:64:1::11"})
          held.push_back(kit::connectTcp("::1", server.port(), source));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto ask = [&](const char *source) {
          kit::HttpResult result =
              kit::httpExchange(server.port(), kit::httpGet("/"), 3000, kit::ReadUntil::FirstResponse, source, "::1");
          return std::to_string(result.status()) + (result.closed ? " closed" : "");
        };
        std::string text = "same /64: " + ask("fd00:64:1::12") + "; another /64: " + ask("fd00:64:2::10");
        for (int fd : held) close(fd);
        return text;
      },
      &why);
  if (!why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(seen, "same /64: 0 closed; another /64: 200");
}

}  // namespace
}  // namespace quintara
