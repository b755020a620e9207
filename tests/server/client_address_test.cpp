// Client addresses by table: the block a per-address limit counts each under,
// and the ranges an operator exempts.
#include "protocol/client_address.h"

#include <gtest/gtest.h>

namespace quintara {
namespace {

// IPv4 addresses are kept whole. IPv6 addresses are cut to their first 64 bits, written in lower
// case with /64. A v4-mapped IPv6 address counts as its IPv4 address, and text that is no address
// comes back unchanged.
TEST(ClientAddress, IPv4AloneAndIPv6ByItsSixtyFour) {
  struct Case {
    const char *numeric;
    const char *block;
  } cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {"::ffff:203.0.113.7", "203.0.113.7"},  // an IPv4 client on a dual-stack socket
      {"2001:db8:1:2::5", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
      {"2001:DB8:1:3::5", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"not an address", "not an address"},
  };
  for (const Case &c : cases) EXPECT_EQ(address_block(c.numeric), c.block) << c.numeric;
}

TEST(ClientAddress, ExemptRangesHoldWhatTheirBitsSay) {
  struct Case {
    const char *range;
    const char *numeric;
    bool contained;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.1", "::ffff:127.0.0.1", true},
      {"10.1.0.0/16", "10.1.255.9", true},
      {"10.1.0.0/16", "10.2.0.1", false},
      {"10.1.2.3/0", "192.0.2.1", true},
      {"10.1.2.3/0", "2001:db8::1", false},  // another family
      {"2001:db8:1:2::/64", "2001:db8:1:2:abcd::1", true},
      {"2001:db8:1:2::/64", "2001:db8:1:3::1", false},
      {"2001:db8::/31", "2001:db9::1", true},
      {"2001:db8::/32", "2001:db9::1", false},
  };
  // A /0 IPv4 range holds every IPv4 address but none of the other family. The /31 and /32 cases
  // differ because db8 and db9 differ only in bit 32.
  for (const Case &c : cases) {
    std::optional<AddressRange> range = parse_address_range(c.range);
    ASSERT_TRUE(range) << c.range;
    EXPECT_EQ(range_contains(*range, c.numeric), c.contained) << c.range << " " << c.numeric;
  }
  // These are refused: empty text, prefixes beyond 32 or 128 bits, an empty or non-numeric prefix,
  // brackets and host names.
  for (const char *bad : {"", "127.0.0.1/33", "::1/129", "127.0.0.1/", "127.0.0.1/x", "[::1]", "host.example"})
    EXPECT_FALSE(parse_address_range(bad)) << bad;
}

}  // namespace
}  // namespace quintara
