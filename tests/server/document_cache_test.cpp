// The service's document cache: a document is rendered once and served as
// it is until a report changes what it shows or time takes a box out of its
// uptime ranking. The same body object coming back shows a hit, which does
// no database work.
#include "fleet/report_client.h"
#include "protocol/report_fields.h"
#include "sample_reports.h"
#include "service/stats_service.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace quintara {
namespace {

class CacheTest : public ::testing::Test {
 protected:
  CacheTest() : store(dir.file("stats.db")), service(store, [this] { return now.load(); }) {}

  // Reports through the service and waits for the commit's answer.
  int report(const std::string &mac, const std::string &user, int32_t group, int64_t uptime) {
    BoxReport box = sample_box(mac, user, group, uptime);
    std::promise<int> status;
    service.take_report(box_target(box), "127.0.0.1", [&status](Reply reply) { status.set_value(reply.status); });
    return status.get_future().get();
  }

  std::shared_ptr<const std::string> body(const std::string &query) {
    Reply reply = service.document("/getXML.php?" + query);
    EXPECT_EQ(reply.status, 200) << query;
    return reply.body;
  }

  kit::ScratchDir dir;
  std::atomic<int64_t> now{1700000000};
  StatsStore store;
  StatsService service;
};

TEST_F(CacheTest, ADocumentIsKeptUntilAReportChangesItsGroup) {
  ASSERT_EQ(report("001A2B3C4F01", "ann", 1, 100), 200);
  ASSERT_EQ(report("001A2B3C4F02", "ben", 2, 200), 200);
  auto first = body("group=1&limit=10");
  EXPECT_EQ(body("group=1&limit=10"), first) << "rendered again without a change";
  EXPECT_NE(body("group=1&limit=20"), first) << "another list length is another document";

  // A report of a known box in another group leaves group 1's document.
  ASSERT_EQ(report("001A2B3C4F02", "ben", 2, 800), 200);
  EXPECT_EQ(body("group=1&limit=10"), first);
  // One in group 1 changes it.
  ASSERT_EQ(report("001A2B3C4F01", "ann", 1, 700), 200);
  auto second = body("group=1&limit=10");
  EXPECT_NE(second, first);
  EXPECT_NE(second->find("<uptime>700</uptime>"), std::string::npos) << *second;
  // A new box anywhere changes the totals every document shows.
  ASSERT_EQ(report("001A2B3C4F03", "cat", 3, 300), 200);
  auto third = body("group=1&limit=10");
  EXPECT_NE(third, second);
  EXPECT_NE(third->find("<devices>3</devices>"), std::string::npos) << *third;
}

TEST_F(CacheTest, ADocumentExpiresWhenItsBoxLeavesTheUptimeRanking) {
  ASSERT_EQ(report("001A2B3C4F04", "dan", 5, 400), 200);
  auto fresh = body("group=5");
  now += kCurrentWindow;
  EXPECT_EQ(body("group=5"), fresh) << "still within its window";
  now += 1;
  auto later = body("group=5");
  EXPECT_NE(later, fresh);
  EXPECT_EQ(later->find("<list-a>"), std::string::npos) << *later;
  EXPECT_NE(later->find("<list-b>"), std::string::npos) << *later;
}

TEST_F(CacheTest, AUsersDocumentFollowsTheUsersLatestBox) {
  ASSERT_EQ(report("001A2B3C4F05", "eve", 6, 100), 200);
  ASSERT_EQ(report("001A2B3C4F06", "eve", 7, 100), 200);
  auto in_seven = body("user=eve");
  EXPECT_EQ(body("user=eve"), in_seven);
  EXPECT_NE(in_seven->find("<group>7</group>"), std::string::npos) << *in_seven;
  now += 10;
  ASSERT_EQ(report("001A2B3C4F05", "eve", 6, 200), 200);  // the box in group 6 is the latest now
  auto in_six = body("user=eve");
  EXPECT_NE(in_six->find("<group>6</group>"), std::string::npos) << *in_six;
  EXPECT_EQ(in_six->find("<group>7</group>"), std::string::npos) << *in_six;
}

}  // namespace
}  // namespace quintara
