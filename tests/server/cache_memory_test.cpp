// The server's memory under requests for many distinct documents: with a
// small --cache-mib, thousands of unknown users and hundreds of distinct
// group and list-length documents leave it below the cache's bound plus its
// working size, as the README states them, also when half the clients take
// the gzip bodies kept beside the plain ones.
#include "sample_reports.h"
#include "support/loopback_http_client.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace quintara {
namespace {

constexpr int kCacheMib = 4;
constexpr int kGroups = 2000;  // named by the groups file; every document lists them all
// The working size the README states: 16 MiB, and 1 KiB per group for each
// of the default two event loops.
constexpr long kWorkingKib = 16 * 1024 + 2 * kGroups;
constexpr int kRankedGroups = 50;  // with a box each: ten list lengths make 500 documents
constexpr int kUnknownUsers = 2000;
constexpr int kReplyTimeoutMs = 30000;

TEST(CacheMemory, DistinctRequestsStayWithinTheCacheBound) {
  kit::ScratchDir dir;
  std::string groups;
  for (int id = 1; id <= kGroups; ++id)
    groups += std::to_string(id) + " Reading room " + std::to_string(id) + " of the lending library on the hill\n";
  kit::ServerProcess server(server_command(
      dir.file("stats.db"), {"-g", dir.write("groups.txt", groups), "--cache-mib", std::to_string(kCacheMib)}));
  const int port = server.port();
  // A box in each ranked group, each from an address of its own like boxes
  // of different homes.
  for (int group = 1; group <= kRankedGroups; ++group) {
    char mac[13];
    std::snprintf(mac, sizeof mac, "0033AA%06X", group);
    kit::HttpResult stored =
        kit::httpExchange(port, kit::httpGet(box_target(sample_box(mac, "reader", group, 5000))), kReplyTimeoutMs,
                          kit::ReadUntil::FirstResponse, kit::loopbackAddress(10 + static_cast<uint32_t>(group)));
    ASSERT_EQ(stored.status(), 200) << stored.received;
  }

  struct Requests {
    const char *what;
    int count;
    std::function<std::string(int)> target;
    int status;
  } requests[] = {
      {"documents of unknown users", kUnknownUsers,
       [](int i) { return "/getXML.php?user=nobody-" + std::to_string(i) + "&limit=100"; }, 200},
      {"pages of unknown users", kUnknownUsers / 4, [](int i) { return "/users/nobody-" + std::to_string(i); }, 404},
      {"group documents by list length", kRankedGroups * 10,
       [](int i) {
         return "/getXML.php?group=" + std::to_string(1 + i / 10) + "&limit=" + std::to_string(10 + 10 * (i % 10));
       },
       200},
      {"group pages by list length", kRankedGroups * 10,
       [](int i) {
         return "/api/v1/groups/" + std::to_string(1 + i / 10) + "?limit=" + std::to_string(10 + 10 * (i % 10));
       },
       200},
      {"front pages", 20, [](int i) { return i % 2 ? "/" : "/api/v1/summary"; }, 200},
  };
  long long served = 0;
  for (const Requests &kind : requests)
    for (int i = 0; i < kind.count; ++i) {
      std::vector<std::string> fields;
      if (i % 2) fields.push_back("Accept-Encoding: gzip");
      kit::HttpResult reply = kit::httpExchange(port, kit::httpGet(kind.target(i), fields), kReplyTimeoutMs);
      ASSERT_EQ(reply.status(), kind.status) << kind.what << ": " << kind.target(i);
      served += static_cast<long long>(reply.body().size());
    }
  // What was asked for is many times the bound: keeping it would show.
  EXPECT_GT(served, 50LL * kCacheMib << 20);
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer build's memory is mostly the sanitizer's own: its RSS is not compared";
#endif
  const long peak_kib = server.peakRssKib();
  ASSERT_GT(peak_kib, 0);
  EXPECT_LT(peak_kib, kCacheMib * 1024 + kWorkingKib) << "peak RSS in KiB, with " << (served >> 20) << " MiB served";
}

}  // namespace
}  // namespace quintara
