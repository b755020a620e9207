// A real server's pages, JSON, the viewer's documents and the stylesheet as
// curl gets them: in gzip when asked for, with tags and dates that let a
// client ask again for nothing but 304, until a report changes them.
#include "model/defaults.h"
#include "sample_reports.h"
#include "support/curl_fetch.h"
#include "support/loopback_http_client.h"
#include "support/scratch_dir.h"
#include "support/server_process.h"
#include "test_server.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quintara {
namespace {

constexpr int kReplyTimeoutMs = 10000;
// 100 boxes make a group page and document large enough to compress.
constexpr int kBoxes = 100;  // a group page of 100 rows

// The body inside gzip's framing; "" when it is no gzip.
std::string gunzip(const std::string &packed) {
  // Window bits of 15 + 16 make zlib accept only gzip framing. A plain body therefore fails, and
  // the function returns an empty string.
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return "";
  std::string plain;
  char buffer[16384];
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  int result = Z_OK;
  // The loop inflates into 16 KiB chunks while zlib returns Z_OK. Any other result ends it, and
  // only Z_STREAM_END counts as a whole body; truncated input stops with an error.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef *>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    plain.append(buffer, sizeof buffer - stream.avail_out);
  }
  // Called on both success and failure, so zlib's state is always freed.
  inflateEnd(&stream);
  return result == Z_STREAM_END ? plain : "";
}

class CompressedReplies : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body too, so no server starts without curl.
    if (!kit::installed("curl")) GTEST_SKIP() << "curl is not installed";
    server = std::make_unique<kit::ServerProcess>(
        server_command(dir.file("stats.db"), {"--registrations-per-address", std::to_string(2 * kBoxes)}));
    // Uptimes of 1000 to 1099, so each row differs.
    for (int box = 0; box < kBoxes; ++box) ASSERT_EQ(report(box, 1000 + box), 200) << box;
  }

  int report(int box, int64_t uptime) {
    char mac[13];
    // A MAC of the prefix and six hex digits, for example box 10 gives 0033BB00000A. The 13 bytes
    // include the terminator.
    std::snprintf(mac, sizeof mac, "0033BB%06X", box);
    return kit::httpExchange(server->port(), kit::httpGet(box_target(sample_box(mac, "keeper", 1, uptime))),
                             kReplyTimeoutMs)
        .status();
  }

  std::string url(const std::string &target) const { return server->url() + target; }

  kit::ScratchDir dir;
  std::unique_ptr<kit::ServerProcess> server;
};

const std::vector<std::string> kResources = {"/", "/groups/1?limit=100", "/api/v1/summary",
                                             "/getXML.php?group=1&limit=100", "/style.css"};

TEST_F(CompressedReplies, EachResourceIsSentInGzipWhenAcceptedAndPlainOtherwise) {
  struct Encoding {
    const char *what;
    std::vector<std::string> options;
    bool gzip;
  } encodings[] = {
      {"absent", {}, false},
      {"gzip", {"-H", "Accept-Encoding: gzip, deflate"}, true},
      {"any", {"-H", "Accept-Encoding: *"}, true},
      {"refused", {"-H", "Accept-Encoding: gzip;q=0, identity"}, false},
  };
  for (const std::string &target : kResources) {
    kit::CurlFetch plain = kit::curlFetch(url(target));
    ASSERT_EQ(plain.status, 200) << target << plain.error;
    // Each plain body reaches the gzip threshold, so every encoding case that asks for gzip gets
    // it.
    ASSERT_GE(plain.body.size(), kMinGzipBytes) << target;
    // Four cases: no header, gzip listed, a wildcard, and gzip refused with q=0 beside identity.
    for (const Encoding &encoding : encodings) {
      SCOPED_TRACE(target + " with Accept-Encoding " + encoding.what);
      kit::CurlFetch fetched = kit::curlFetch(url(target), encoding.options);
      EXPECT_EQ(fetched.status, 200);
      // Vary is sent whether or not the body is compressed.
      EXPECT_EQ(fetched.header("Vary"), "Accept-Encoding");
      EXPECT_EQ(fetched.header("Content-Encoding"), encoding.gzip ? "gzip" : "");
      EXPECT_EQ(encoding.gzip ? gunzip(fetched.body) : fetched.body, plain.body);
      if (encoding.gzip) {
        EXPECT_LT(fetched.body.size(), plain.body.size());
        EXPECT_EQ(fetched.header("Content-Length"), std::to_string(fetched.body.size()));
        // The compressed tag is the plain tag with -gz before its closing quote, so "abc" becomes
        // "abc-gz".
        EXPECT_EQ(fetched.header("ETag"), plain.header("ETag").insert(plain.header("ETag").size() - 1, "-gz"));
      } else {
        EXPECT_EQ(fetched.header("ETag"), plain.header("ETag"));
      }
    }
    // curl's own decoding gives the same bytes, and HEAD the same head.
    EXPECT_EQ(kit::curlFetch(url(target), {"--compressed"}).body, plain.body) << target;
    // HEAD with --compressed still reports gzip, with no body to decode.
    kit::CurlFetch head = kit::curlFetch(url(target), {"--compressed", "-I"});
    EXPECT_EQ(head.status, 200) << target;
    EXPECT_EQ(head.header("Content-Encoding"), "gzip") << target;
  }
  // The icon is sent as it is, with its tag, whatever the client accepts.
  kit::CurlFetch icon = kit::curlFetch(url("/favicon.ico"), {"-H", "Accept-Encoding: gzip"});
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.header("Content-Encoding"), "");
  EXPECT_NE(icon.header("ETag"), "");
  EXPECT_NE(icon.header("Last-Modified"), "");
}

TEST_F(CompressedReplies, ATagComesBackAs304UntilAReportChangesTheDocument) {
  const std::vector<std::string> targets = {
      "/", "/groups/1?limit=100", "/api/v1/summary", "/getXML.php?group=1&limit=100", "/style.css", "/favicon.ico"};
  struct Held {
    std::string target;
    std::vector<std::string> coding;
    kit::CurlFetch first;
  };
  std::vector<Held> held;
  // Each target is held twice, plain and with --compressed, each with its first reply.
  for (const std::string &target : targets)
    for (std::vector<std::string> coding : {std::vector<std::string>{}, std::vector<std::string>{"--compressed"}})
      held.push_back({target, coding, kit::curlFetch(url(target), coding)});

  for (const Held &copy : held) {
    SCOPED_TRACE(copy.target + (copy.coding.empty() ? " plain" : " compressed"));
    const std::string tag = copy.first.header("ETag");
    ASSERT_EQ(copy.first.status, 200);
    // A strong tag starting with a quote, so W/ in front of it is its weak form.
    ASSERT_EQ(tag.front(), '"');
    const std::string modified = copy.first.header("Last-Modified");
    struct Ask {
      const char *what;
      std::vector<std::string> headers;
      int status;
    } asks[] = {
        {"its tag", {"If-None-Match: " + tag}, 304},
        {"its tag weakly, in a list", {"If-None-Match: \"elsewhere\", W/" + tag}, 304},
        {"any tag", {"If-None-Match: *"}, 304},
        {"another tag", {"If-None-Match: \"elsewhere\""}, 200},
        {"its date", {"If-Modified-Since: " + modified}, 304},
        {"another tag and its date", {"If-None-Match: \"elsewhere\"", "If-Modified-Since: " + modified}, 200},
        {"an earlier date", {"If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT"}, 200},
    };
    // If-None-Match decides over If-Modified-Since: another tag with the matching date still gets
    // 200.
    for (const Ask &ask : asks) {
      std::vector<std::string> options = copy.coding;
      for (const std::string &header : ask.headers) options.insert(options.end(), {"-H", header});
      kit::CurlFetch again = kit::curlFetch(url(copy.target), options);
      EXPECT_EQ(again.status, ask.status) << ask.what;
      // A 304 repeats the held ETag, Cache-Control and Vary.
      EXPECT_EQ(again.header("ETag"), tag) << ask.what;
      EXPECT_EQ(again.header("Cache-Control"), copy.first.header("Cache-Control")) << ask.what;
      EXPECT_EQ(again.header("Vary"), copy.first.header("Vary")) << ask.what;
      if (ask.status == 304) {
        EXPECT_EQ(again.body, "") << ask.what;
        // A 304 carries neither a body nor a Content-Length.
        EXPECT_EQ(again.header("Content-Length"), "") << ask.what;
      } else {
        EXPECT_EQ(again.body, copy.first.body) << ask.what;
      }
    }
  }

  // A report in group 1 changes every document but the stylesheet and icon.
  ASSERT_EQ(report(0, 4000), 200);
  for (const Held &copy : held) {
    SCOPED_TRACE(copy.target + (copy.coding.empty() ? " plain" : " compressed"));
    std::vector<std::string> options = copy.coding;
    options.insert(options.end(), {"-H", "If-None-Match: " + copy.first.header("ETag")});
    kit::CurlFetch after = kit::curlFetch(url(copy.target), options);
    // The stylesheet and icon keep their tags, so the held tag still gets 304.
    const bool fixed = copy.target == "/style.css" || copy.target == "/favicon.ico";
    EXPECT_EQ(after.status, fixed ? 304 : 200);
    if (fixed) continue;
    EXPECT_NE(after.header("ETag"), copy.first.header("ETag"));
    EXPECT_NE(after.body, copy.first.body);
    // The new tag comes back as 304 in its turn.
    options.back() = "If-None-Match: " + after.header("ETag");
    EXPECT_EQ(kit::curlFetch(url(copy.target), options).status, 304);
  }
}

}  // namespace
}  // namespace quintara
