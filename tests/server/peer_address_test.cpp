// A peer's address as the HTTP layer names and counts it: IPv4 whole, IPv6 by
// its /64, an IPv4 address mapped into IPv6 as that IPv4 address.
#include "http/client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <string>

namespace quintara {
namespace {

// Builds a socket address from text: a colon picks IPv6, anything else IPv4. The storage starts
// zeroed, so the port and other fields stay 0. A text that does not parse fails the test, but its
// address is still returned.
sockaddr_storage socket_address(const std::string &text) {
  sockaddr_storage address{};
  if (text.find(':') == std::string::npos) {
    auto &ipv4 = reinterpret_cast<sockaddr_in &>(address);
    ipv4.sin_family = AF_INET;
    EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &ipv4.sin_addr), 1) << text;
  } else {
    auto &ipv6 = reinterpret_cast<sockaddr_in6 &>(address);
    ipv6.sin6_family = AF_INET6;
    EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &ipv6.sin6_addr), 1) << text;
  }
  return address;
}

// The text is the address as written, also for an IPv4-mapped address. For IPv6 the count covers
// the first 64 bits, so 2001:db8:1:2::1 and 2001:db8:1:2:aaaa:bbbb:cccc:dddd share one count and
// ::1 counts as ::/64. A mapped address counts as its IPv4 address.
TEST(PeerAddress, IsNamedAndCountedWholeForIpv4AndByItsSlash64ForIpv6) {
  struct Case {
    const char *address;
    const char *text;
    const char *counted_as;
  } cases[] = {
      {"192.0.2.7", "192.0.2.7", "192.0.2.7"},
      {"127.0.0.1", "127.0.0.1", "127.0.0.1"},
      {"::ffff:192.0.2.7", "::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"fd00:64:1::10", "fd00:64:1::10", "fd00:64:1::/64"},
      {"::1", "::1", "::/64"},
  };
  for (const Case &c : cases) {
    ClientAddress address = client_address(socket_address(c.address));
    EXPECT_EQ(address.text, c.text) << c.address;
    EXPECT_EQ(address.counted_as, c.counted_as) << c.address;
  }
}

}  // namespace
}  // namespace quintara
