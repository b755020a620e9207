// Base64 and check key: the two byte transforms of the report protocol.
#include "protocol/base64.h"
#include "protocol/check_key.h"

#include <gtest/gtest.h>

namespace quintara {
namespace {

TEST(Base64, RoundTripsEveryPaddingLength) {
  const char *texts[] = {"", "m", "ma", "mac", "mac=", "mac=0\xff\x80", "user=a&b=c+d/e"};
  for (const char *text : texts) {
    std::string encoded = base64_encode(text);
    EXPECT_EQ(encoded.size() % 4, 0u) << text;
    ASSERT_TRUE(base64_decode(encoded)) << text;
    EXPECT_EQ(*base64_decode(encoded), text);
  }
  EXPECT_EQ(base64_encode("mac"), "bWFj");
  EXPECT_EQ(base64_encode("ma"), "bWE=");
  EXPECT_EQ(base64_encode("m"), "bQ==");
  EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
}

TEST(Base64, RefusesDamagedText) {
  const char *damaged[] = {"bWF", "bWFj=", "bW=j", "b===", "bWE*", "bW j", "bWFj\n", "=bWE", "bQ==bQ=="};
  for (const char *text : damaged) EXPECT_FALSE(base64_decode(text)) << text;
}

TEST(CheckKey, IsCrc32OfUserPasswordAndUptimeInUpperCaseHex) {
  // "123456789" is the check value of CRC-32/ISO-HDLC: CBF43926.
  EXPECT_EQ(check_key("1234", "5678", 9), "CBF43926");
  EXPECT_EQ(check_key("", "", 0), "F4DBDF21");      // CRC-32 of "0"
  EXPECT_EQ(check_key("u", "p", 225), "00039992");  // leading zeros kept
}

}  // namespace
}  // namespace quintara
