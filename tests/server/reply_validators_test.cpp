// The fields that choose how a document is sent, by their bytes: which
// Accept-Encoding fields accept gzip, which If-None-Match fields name a tag,
// HTTP dates both ways; and the reply a document gets for each.
#include "model/defaults.h"
#include "protocol/accept_encoding.h"
#include "protocol/entity_tag.h"
#include "protocol/gzip_body.h"
#include "protocol/http_date.h"
#include "service/document_reply.h"

#include <gtest/gtest.h>

namespace quintara {
namespace {

// Returns the value of the first header whose name matches exactly, case included, or "" when
// there is none. So expecting "" passes both when a header is absent and when it is empty.
std::string field(const Reply &reply, const std::string &name) {
  for (const auto &header : reply.headers)
    if (header.first == name) return header.second;
  return "";
}

// A quality of 0 in any number of zero decimals refuses, and q=0.001 accepts. A quality above 1 or
// with four decimals is not a valid quality and counts as a refusal. Coding names match regardless
// of case, and x-gzip counts as gzip. Empty list elements are skipped.
TEST(ReplyValidators, AcceptEncodingAcceptsGzipByItsQuality) {
  struct Case {
    const char *field;
    bool gzip;
  } cases[] = {
      {"", false},
      {"gzip", true},
      {"GZip", true},
      {"x-gzip", true},
      {"deflate, gzip;q=0.5, br", true},
      {"gzip ; q=1.0", true},
      {"gzip;q=0", false},
      {"gzip;q=0.000", false},
      {"gzip;Q=0", false},
      {"gzip;q=0.001", true},
      {"*", true},
      {"*;q=0", false},
      {"gzip;q=0, *", false},  // the named coding decides over "*"
      {"*, gzip;q=0", false},  // whichever comes first
      {"*;q=0, gzip", true},
      {"identity", false},
      {"br, deflate", false},
      {"gzipped", false},
      {"gzip;q=2", false},  // not a quality: read as a refusal
      {"gzip;q=0.5000", false},
      {"gzip;level=1", true},  // other parameters do not matter
      {",,gzip,,", true},
  };
  // A named gzip entry decides over "*" in either order, so "*, gzip;q=0" refuses; "*" alone
  // decides only when gzip is not named.
  for (const Case &c : cases) EXPECT_EQ(accepts_gzip(c.field), c.gzip) << "'" << c.field << "'";
}

// The comparison is weak: W/ is ignored, and "*" matches any tag, even with spaces around it. A
// tag must be quoted and match whole, so "a1b2-gz" and an unquoted a1b2 miss. Reading stops at the
// first element that does not parse, so a matching tag after it is never seen.
TEST(ReplyValidators, IfNoneMatchComparesTagsWeakly) {
  const std::string tag = quoted_entity_tag("a1b2");
  ASSERT_EQ(tag, "\"a1b2\"");
  struct Case {
    const char *field;
    bool hit;
  } cases[] = {
      {"\"a1b2\"", true},
      {"W/\"a1b2\"", true},
      {"\"zz\", \"a1b2\"", true},
      {"\"zz\",W/\"a1b2\"", true},
      {"*", true},
      {" * ", true},
      {"\"a1b2-gz\"", false},
      {"\"a1b\"", false},
      {"a1b2", false},
      {"\"zz\"", false},
      {"\"zz\", broken, \"a1b2\"", false},  // stops at what does not parse
      {"\"a1b2", false},
      {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(none_match_hits(c.field, tag), c.hit) << c.field;
}

// Writing yields only the preferred fixed-length GMT form, and reading round-trips it from 0 to
// 4102444799. Reading refuses the RFC 850 and asctime forms, a UTC zone, a one-digit day, hour 24,
// a trailing space and a bare number.
TEST(ReplyValidators, HttpDatesAreWrittenAndReadInTheirPreferredForm) {
  EXPECT_EQ(http_date(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(http_date(1700000000), "Tue, 14 Nov 2023 22:13:20 GMT");
  for (int64_t seconds : {int64_t{0}, int64_t{784111777}, int64_t{1700000000}, int64_t{4102444799}})
    EXPECT_EQ(parse_http_date(http_date(seconds)), seconds) << seconds;
  for (const char *other : {"", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
                            "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 6 Nov 1994 08:49:37 GMT",
                            "Sun, 06 Nov 1994 24:00:00 GMT", "Sun, 06 Nov 1994 08:49:37 GMT ", "1700000000"})
    EXPECT_EQ(parse_http_date(other), std::nullopt) << other;
}

// The document is exactly kMinGzipBytes long, so it has a gzip variant; small is one byte shorter
// and is never gzipped, even when gzip is accepted.
TEST(ReplyValidators, ADocumentGetsItsVariantOrNotModified) {
  CachedDocument document;
  document.body = shared_text(std::string(kMinGzipBytes, 'x'));
  document.etag = document_tag(*document.body);
  document.modified_at = 1700000000;
  CachedDocument small = document;
  small.body = shared_text(std::string(kMinGzipBytes - 1, 'x'));
  small.etag = document_tag(*small.body);
  ASSERT_NE(small.etag, document.etag);
  EXPECT_EQ(document_tag(std::string(kMinGzipBytes, 'x')), document.etag) << "the tag follows the bytes alone";
  const auto packed = shared_text(gzip_body(*document.body));
  const auto packed_small = shared_text(gzip_body(*small.body));
  // The gzip variant's tag is the plain tag with -gz put before its closing quote; for example
  // "a1b2" becomes "a1b2-gz".
  const std::string gz_tag = document.etag.substr(0, document.etag.size() - 1) + "-gz\"";
  const std::string earlier = http_date(document.modified_at - 1);
  const std::string then = http_date(document.modified_at);

  struct Case {
    const char *what;
    const CachedDocument &document;
    // The three fields are, in order, Accept-Encoding, If-None-Match and If-Modified-Since.
    RequestHeaders request;
    int status;
    std::string etag;
    bool gzip;
  } cases[] = {
      {"plain", document, {}, 200, document.etag, false},
      {"gzip", document, {"gzip", "", ""}, 200, gz_tag, true},
      {"refused", document, {"gzip;q=0", "", ""}, 200, document.etag, false},
      {"small", small, {"gzip", "", ""}, 200, small.etag, false},
      {"tag", document, {"", document.etag, ""}, 304, document.etag, false},
      {"gzip tag", document, {"gzip", gz_tag, ""}, 304, gz_tag, false},
      {"plain tag for gzip", document, {"gzip", document.etag, ""}, 200, gz_tag, true},
      {"gzip tag for plain", document, {"", gz_tag, ""}, 200, document.etag, false},
      {"date", document, {"", "", then}, 304, document.etag, false},
      {"earlier date", document, {"", "", earlier}, 200, document.etag, false},
      {"tag decides over date", document, {"", "\"other\"", then}, 200, document.etag, false},
  };
  for (const Case &c : cases) {
    Reply base;
    base.content_type = "text/html";
    base.headers.emplace_back("Cache-Control", "no-cache");
    // The callback supplies the packed body only when it is asked for. It picks the body by the
    // document's address, not its contents.
    Reply reply =
        document_reply(base, c.document, c.request, [&] { return &c.document == &document ? packed : packed_small; });
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_EQ(field(reply, "ETag"), c.etag) << c.what;
    // Last-Modified and the copied Cache-Control are present in every reply, a 304 included.
    EXPECT_EQ(field(reply, "Last-Modified"), then) << c.what;
    EXPECT_EQ(field(reply, "Cache-Control"), "no-cache") << c.what;
    // Vary is sent only for a document large enough to have a gzip variant.
    EXPECT_EQ(field(reply, "Vary"), &c.document == &document ? "Accept-Encoding" : "") << c.what;
    EXPECT_EQ(field(reply, "Content-Encoding"), c.gzip ? "gzip" : "") << c.what;
    // A 304 keeps the variant's ETag but carries no body and no content type. A plain tag sent
    // with gzip accepted gets a 200, because the chosen variant's tag differs from it.
    if (c.status == 304) {
      EXPECT_EQ(reply.body, nullptr) << c.what;
      EXPECT_EQ(reply.content_type, "") << c.what;
    } else {
      EXPECT_EQ(reply.body, c.gzip ? packed : c.document.body) << c.what;
    }
  }
}

}  // namespace
}  // namespace quintara
