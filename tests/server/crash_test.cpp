// A server killed with SIGKILL in the middle of a run of reports leaves a
// database that is intact and consistent, and that a new server serves.
#include "fleet/fleet.h"
#include "store/sqlite_handle.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "test_server.h"
#include "xml_tree.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

namespace quintara {
namespace {

// Runs the query and returns the first column of its first row, or -1 when no row comes back, so a
// query that yields nothing fails the checks below.
int64_t count(SqliteConnection &db, const char *sql) {
  SqliteStatement query(db, sql);
  return query.step() ? query.integer(0) : -1;
}

TEST(StatsServerCrash, KillDuringReportsLeavesAConsistentDatabase) {
  kit::ScratchDir dir;
  const std::string database = dir.file("stats.db");
  kit::ChildOptions command = server_command(database, kit::fleetServerOptions());

  kit::ServerProcess server(command);
  FleetOptions fleet;
  fleet.server = endpoint_of(server);
  fleet.boxes = 500;
  fleet.groups = 5;
  fleet.rounds = 1000;  // far more than it gets through before the kill
  fleet.threads = 4;
  FleetResult result;
  std::thread reporting([&] { result = run_fleet(fleet); });
  // The reports run for 700 ms before the kill, and the assertion that some were stored makes sure
  // the kill came in the middle of a run.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  int status = server.stop(SIGKILL);
  reporting.join();
  ASSERT_EQ(status, 128 + SIGKILL);
  ASSERT_GT(result.stored, 0);

  {
    SqliteConnection db(database);
    // SQLite's integrity check answers a single row reading "ok" when the file is intact.
    SqliteStatement check(db, "PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), "ok");
    check.reset();
    int64_t boxes = count(db, "SELECT count(*) FROM boxes");
    EXPECT_GT(boxes, 0);
    EXPECT_LE(boxes, fleet.boxes);
    // Consistency checks: no box refers to a missing user or group, and no box's record is below
    // its uptime.
    EXPECT_EQ(count(db, "SELECT count(*) FROM boxes WHERE user_name NOT IN (SELECT name FROM users)"), 0);
    EXPECT_EQ(count(db, "SELECT count(*) FROM boxes WHERE group_id NOT IN (SELECT id FROM groups)"), 0);
    EXPECT_EQ(count(db, "SELECT count(*) FROM boxes WHERE record < uptime"), 0);
  }

  // A fresh server on the killed server's file must open it and serve the stored boxes.
  kit::ServerProcess again(command);
  HttpExchange exchange = http_get(endpoint_of(again), "/getXML.php?group=1&limit=10", ReadMode::WholeReply);
  EXPECT_EQ(exchange.status, 200);
  auto root = parse_xml(reply_body(exchange.reply));
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->all("list-b").empty());
  EXPECT_EQ(again.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace quintara
