// Slow and idle clients cost the server connections, not its attention: a
// normal request is answered while hundreds of them are open, each is
// dropped when its request has not arrived in time, and one address gets
// only its share of the connections.
#include "fleet/report_client.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "support/slow_clients.h"
#include "support/wait_until.h"
#include "test_server.h"

#include <gtest/gtest.h>

namespace quintara {
namespace {

TEST(SlowClients, ANormalRequestIsAnsweredWhileHundredsHangAndTheyAreDroppedInTime) {
  kit::ScratchDir dir;
  kit::ServerProcess server(server_command(dir.file("stats.db"), {"--request-timeout-s", "3"}));
  kit::SlowClientOptions slow;
  slow.port = server.port();
  slow.connections = 400;  // half idle, half one byte every 200 ms
  slow.trickleIntervalMs = 200;
  slow.reopen = false;
  kit::SlowClients clients(slow);

  HttpExchange normal = http_get(endpoint_of(server), "/getXML.php?group=1", ReadMode::WholeReply);
  EXPECT_EQ(normal.status, 200);
  // Answered while every slow connection was still open.
  EXPECT_EQ(clients.open(), 400);
  EXPECT_EQ(clients.closedByServer(), 0);

  // None of them sends a whole request: the trickling ones as well as the
  // idle ones are dropped once their time is up.
  EXPECT_TRUE(kit::waitUntil([&] { return clients.open() == 0; }, 10000)) << clients.open() << " still open";
  EXPECT_EQ(clients.closedByServer(), 400);
  EXPECT_GT(clients.bytesSent(), 400);
  EXPECT_EQ(http_get(endpoint_of(server), "/getXML.php?group=1", ReadMode::WholeReply).status, 200);
}

TEST(SlowClients, OneAddressGetsOnlyItsShareOfConnections) {
  kit::ScratchDir dir;
  kit::ServerProcess server(server_command(dir.file("stats.db"), {"--max-connections-per-address", "8"}));
  kit::SlowClientOptions slow;
  slow.port = server.port();
  slow.connections = 12;
  slow.perSourceAddress = 12;  // all from 127.0.0.2
  slow.reopen = false;
  kit::SlowClients clients(slow);

  EXPECT_TRUE(kit::waitUntil([&] { return clients.closedByServer() == 4; }, 5000)) << clients.closedByServer();
  EXPECT_EQ(clients.open(), 8);
  // Another address is served all the same.
  EXPECT_EQ(http_get(endpoint_of(server), "/getXML.php?group=1", ReadMode::WholeReply).status, 200);
}

}  // namespace
}  // namespace quintara
