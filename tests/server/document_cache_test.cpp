// The service's document cache: a document is rendered once and served as
// it is until a report changes what it shows or time takes a box out of its
// uptime ranking. The same body object coming back shows a hit, which does
// no database work. The cache holds a bounded number of bytes, the least
// recently used out first.
#include "fleet/report_client.h"
#include "protocol/report_fields.h"
#include "sample_reports.h"
#include "service/stats_service.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <vector>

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

namespace quintara {
namespace {

TEST_F(CacheTest, DocumentsWithoutRankingsShareOneBody) {
  ASSERT_EQ(report("001A2B3C4F07", "fay", 8, 100), 200);
  // Names nobody reports under, groups without boxes and no group at all
  // show the same totals and groups: one body, not one per name asked for.
  auto shared = body("user=nobody-1&limit=10");
  for (const char *query : {"user=nobody-2&limit=10", "user=nobody-3&limit=100", "group=999&limit=30", "limit=50", ""})
    EXPECT_EQ(body(query), shared) << query;
  EXPECT_NE(shared->find("<devices>1</devices>"), std::string::npos) << *shared;
  EXPECT_EQ(shared->find("<list-a>"), std::string::npos) << *shared;
  EXPECT_NE(body("user=fay"), shared);

  // The first box of group 999 gives it a document of its own, and the
  // shared one shows the new totals.
  ASSERT_EQ(report("001A2B3C4F08", "gil", 999, 100), 200);
  auto group = body("group=999&limit=30");
  EXPECT_NE(group->find("<list-a>"), std::string::npos) << *group;
  auto renewed = body("user=nobody-1");
  EXPECT_NE(renewed, shared);
  EXPECT_NE(renewed->find("<devices>2</devices>"), std::string::npos) << *renewed;
}

std::shared_ptr<const CachedDocument> document_of(size_t bytes) {
  auto document = std::make_shared<CachedDocument>();
  document->body = shared_text(std::string(bytes, 'x'));
  document->content_type = "text/xml";
  return document;
}

TEST(DocumentCacheBound, TheLeastRecentlyUsedGoFirst) {
  DocumentGenerations generations;
  const auto sample = document_of(1000);
  const size_t each = DocumentCache::cost("doc-a", *sample);
  EXPECT_GE(each, 1000 + DocumentCache::kEntryOverhead);
  DocumentCache cache(generations, 3 * each + each / 2);  // room for three
  std::map<std::string, std::shared_ptr<const CachedDocument>> stored;
  for (const char *name : {"doc-a", "doc-b", "doc-c"}) cache.store(name, stored[name] = document_of(1000));
  EXPECT_EQ(cache.find("doc-a", 0), stored["doc-a"]);  // a is now the most recently used
  cache.store("doc-d", stored["doc-d"] = document_of(1000));

  struct Case {
    const char *name;
    bool kept;
  } cases[] = {{"doc-a", true}, {"doc-b", false}, {"doc-c", true}, {"doc-d", true}};
  for (const Case &c : cases) EXPECT_EQ(cache.find(c.name, 0) == stored[c.name], c.kept) << c.name;
  EXPECT_EQ(cache.bytes(), 3 * each);

  // A document larger than the whole bound is not kept and sends none away.
  cache.store("doc-huge", document_of(4 * each));
  EXPECT_EQ(cache.find("doc-huge", 0), nullptr);
  EXPECT_EQ(cache.bytes(), 3 * each);
  // Storing under a kept identity replaces it.
  cache.store("doc-c", stored["doc-c"] = document_of(10));
  EXPECT_EQ(cache.find("doc-c", 0), stored["doc-c"]);
  EXPECT_LT(cache.bytes(), 3 * each);
}

TEST(DocumentCacheBound, AStaleDocumentGivesItsBytesBack) {
  DocumentGenerations generations;
  DocumentCache cache(generations, 1 << 20);
  auto current = std::make_shared<CachedDocument>(*document_of(5000));
  current->rendered_under.push_back(generations.stamp(DocumentGenerations::group(3)));
  auto timed = std::make_shared<CachedDocument>(*document_of(5000));
  timed->expires_at = 100;
  cache.store("group-3", current);
  cache.store("timed", timed);
  const size_t both = cache.bytes();

  EXPECT_EQ(cache.find("timed", 99), timed);
  EXPECT_EQ(cache.find("timed", 100), nullptr);
  EXPECT_LT(cache.bytes(), both);
  generations.advance(DocumentGenerations::group(3));
  EXPECT_EQ(cache.find("group-3", 0), nullptr);
  EXPECT_EQ(cache.bytes(), 0u);
}

TEST(DocumentCacheBound, BodiesStillBeingSentCountAgainstTheBound) {
  DocumentGenerations generations;
  DocumentCache cache(generations, 100000);
  auto document = [&cache](size_t bytes) {
    auto made = std::make_shared<CachedDocument>();
    made->body = cache.body(std::string(bytes, 'x'));
    return made;
  };
  // Replies hold bodies the cache does not keep, as for clients that read
  // slowly: a document is kept only in the room they leave.
  std::vector<std::shared_ptr<const std::string>> replies;
  for (int i = 0; i < 2; ++i) replies.push_back(document(30000)->body);
  EXPECT_FALSE(cache.full());
  cache.store("fits", document(30000));
  EXPECT_GT(cache.bytes(), 30000u);
  cache.store("too-large", document(45000));
  EXPECT_EQ(cache.find("too-large", 0), nullptr) << "60000 held and 45000 more pass 100000";
  EXPECT_NE(cache.find("fits", 0), nullptr) << "nothing had to make room in vain";

  // Held bodies alone fill the bound: nothing more should be rendered.
  for (int i = 0; i < 2; ++i) replies.push_back(document(30000)->body);
  EXPECT_TRUE(cache.full());
  EXPECT_EQ(cache.bytes(), 0u) << "kept documents go too, so the bound holds";
  cache.store("any", document(100));
  EXPECT_EQ(cache.bytes(), 0u);
  // Once the replies are sent, the bound is free again.
  replies.clear();
  EXPECT_FALSE(cache.full());
  cache.store("again", document(30000));
  EXPECT_NE(cache.find("again", 0), nullptr);
}

TEST(DocumentCacheBound, AGzipBodyIsMadeOnceAndCountsAsItsEntrys) {
  DocumentGenerations generations;
  // Text that gzip cannot shrink much, so the gzip body weighs nearly as the plain one.
  auto noise = [](uint32_t seed) {
    std::string text(20000, ' ');
    for (char &c : text) c = static_cast<char>('!' + (seed = seed * 1103515245u + 12345u) / 65536 % 90);
    return text;
  };
  const size_t each = DocumentCache::cost("doc-a", *document_of(20000));
  DocumentCache cache(generations, 3 * each + each / 2);  // room for three plain
  // Only doc-c is held here: the others' bodies go when the cache lets them go.
  std::map<std::string, const CachedDocument *> stored;
  std::shared_ptr<CachedDocument> kept_c;
  uint32_t seed = 1;
  for (const char *name : {"doc-a", "doc-b", "doc-c"}) {
    auto made = std::make_shared<CachedDocument>();
    made->body = cache.body(noise(seed++));
    stored[name] = made.get();
    if (std::string(name) == "doc-c") kept_c = made;
    cache.store(name, made);
  }
  const size_t plain = cache.bytes();
  ASSERT_EQ(plain, 3 * each);

  auto packed = cache.gzip("doc-c", *kept_c);
  ASSERT_NE(packed, nullptr);
  EXPECT_GT(packed->size(), 10000u);
  EXPECT_EQ(cache.gzip("doc-c", *kept_c), packed) << "compressed once, then kept";
  // The gzip body made doc-c larger: the least recently used went for it.
  EXPECT_EQ(cache.bytes(), plain - each + packed->capacity());
  EXPECT_LE(cache.bytes(), 3 * each + each / 2);
  EXPECT_EQ(cache.find("doc-a", 0), nullptr);
  EXPECT_EQ(cache.find("doc-b", 0).get(), stored["doc-b"]);
  EXPECT_EQ(cache.find("doc-c", 0), kept_c);
}

}  // namespace
}  // namespace quintara
