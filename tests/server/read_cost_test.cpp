// What the documents' reads cost as the database grows: the counts and
// leaders of every document read a handful of pages, however many boxes a
// group holds, also when some users are hidden.
#include "store/read_queries.h"
#include "store/sqlite_handle.h"
#include "store/stats_store.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace quintara {
namespace {

constexpr int kBoxes = 20000;

// Pages the connection asked for, from its cache or the file, since the last call.
int64_t pages_read(SqliteConnection &db) {
  int64_t pages = 0;
  for (int kind : {SQLITE_DBSTATUS_CACHE_HIT, SQLITE_DBSTATUS_CACHE_MISS}) {
    int now = 0, highest = 0;
    sqlite3_db_status(db.get(), kind, &now, &highest, 1);
    pages += now;
  }
  return pages;
}

TEST(ReadCost, TotalsAndLeadersReadAFewPagesOfAGroupOfManyBoxes) {
  kit::ScratchDir dir;
  const std::string path = dir.file("stats.db");
  { StatsStore schema(path); }
  {
    SqliteConnection db(path);
    db.execute("BEGIN");
    db.execute("INSERT INTO groups(id, description) VALUES(1, 'Group 1')");
    db.execute("INSERT INTO users(name, password_hash, registered) VALUES('shown', 'x', 0), ('quiet', 'x', 0)");
    db.execute("UPDATE users SET hidden = 1 WHERE name = 'quiet'");
    SqliteStatement box(db,
                        "INSERT INTO boxes(mac, user_name, group_id, uptime, record, os, description, reboots, "
                        "first_seen, last_seen, web_name, boot_started) "
                        "VALUES(printf('%012X', ?1), ?2, 1, ?1, ?1, 'Linux', 'box', 0, 0, 1000, 'b' || ?1, 0)");
    for (int i = 0; i < kBoxes; ++i) {
      box.bind(1, i).bind(2, i < 3 ? "quiet" : "shown").step();
      box.reset();
    }
    db.execute("COMMIT");
  }
  SqliteConnection db(path);
  ReadQueries queries(db);
  pages_read(db);
  StatisticsDocumentData document = queries.statistics(std::nullopt, 10, 0);
  FrontPageData front = queries.front_page(0);
  EXPECT_LT(pages_read(db), 200);
  // The hidden user's three boxes are counted nowhere.
  EXPECT_EQ(document.devices, kBoxes - 3);
  ASSERT_EQ(front.group_list.size(), 1u);
  EXPECT_EQ(front.group_list[0].boxes, kBoxes - 3);
  ASSERT_TRUE(front.group_list[0].uptime_leader);
  EXPECT_EQ(front.group_list[0].uptime_leader->user, "shown");
}

}  // namespace
}  // namespace quintara
