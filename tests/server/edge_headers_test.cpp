// What a balancer or a reverse proxy says about the client, by its bytes:
// PROXY protocol headers (version 1 and 2, whole, cut short and malformed)
// and the chains of Forwarded and X-Forwarded-For behind trusted proxies.
#include "protocol/forwarded_client.h"
#include "protocol/proxy_header.h"

#include <gtest/gtest.h>

#include <string>

namespace quintara {
namespace {

// The twelve-byte signature that opens every version 2 header; the length is given because the
// string holds a NUL byte, where the plain C-string constructor would stop.
const std::string kV2Signature("\r\n\r\n\0\r\nQUIT\n", 12);

// A version 2 header: version/command, family/protocol, then the body.
std::string v2(unsigned char command, unsigned char family, const std::string &body) {
  // Builds the fixed 16-byte prefix: signature, command byte, family byte, then the body length as
  // two big-endian bytes; a 12-byte IPv4 body gives 0x00 0x0C and a header of 16 + 12 = 28 bytes.
  std::string header = kV2Signature;
  header += static_cast<char>(command);
  header += static_cast<char>(family);
  header += static_cast<char>(body.size() >> 8);
  header += static_cast<char>(body.size() & 0xFF);
  return header + body;
}

// Twelve bytes in the version 2 IPv4 layout: source address, destination address, source port,
// destination port.
const std::string kV4Addresses("\xC6\x33\x64\x07\x0A\x00\x00\x01\x15\xB3\x00\x50", 12);  // 198.51.100.7 -> 10.0.0.1
// Thirty-six bytes in the IPv6 layout, two 16-byte addresses and two 2-byte ports, so a TCP6
// header is 16 + 36 = 52 bytes.
const std::string kV6Addresses = std::string("\x20\x01\x0d\xb8", 4) + std::string(11, '\0') + "\x09" +
                                 std::string(16, '\0') + std::string("\x15\xB3\x00\x50", 4);  // 2001:db8::9

TEST(ProxyHeader, ReadsVersionsOneAndTwoAndRefusesWhatIsNoHeader) {
  using State = ProxyHeader::State;
  // Appended after some headers to show that the parser stops at the header's end and counts none
  // of these bytes.
  const std::string request = "GET / HTTP/1.1\r\n\r\n";
  // Address and length are checked only for Complete, and length covers the header alone; for v1
  // TCP4 it is 6 + 5 + 12 + 9 + 6 + 2 + 2 = 42 for "PROXY ", "TCP4 ", both addresses with spaces,
  // both ports and CRLF.
  struct Case {
    std::string label;
    std::string bytes;
    State state;
    std::string address;
    size_t length;  // of the header, when complete
  } cases[] = {
      {"v1 TCP4", "PROXY TCP4 203.0.113.5 10.0.0.1 40000 80\r\n" + request, State::Complete, "203.0.113.5", 42},
      {"v1 TCP6", "PROXY TCP6 2001:db8::5 2001:db8::1 40000 443\r\n", State::Complete, "2001:db8::5", 46},
      {"v1 UNKNOWN", "PROXY UNKNOWN\r\n" + request, State::Complete, "", 15},
      {"v1 UNKNOWN with addresses", "PROXY UNKNOWN ::1 ::1 1 2\r\n", State::Complete, "", 27},
      {"v1 cut in the line", "PROXY TCP4 203.0.113.5 10.0", State::Incomplete, "", 0},
      {"v1 cut in the prefix", "PRO", State::Incomplete, "", 0},
      {"nothing yet", "", State::Incomplete, "", 0},
      {"v1 bad address", "PROXY TCP4 203.0.113.500 10.0.0.1 40000 80\r\n", State::Malformed, "", 0},
      {"v1 IPv6 called TCP4", "PROXY TCP4 2001:db8::5 10.0.0.1 40000 80\r\n", State::Malformed, "", 0},
      {"v1 port too large", "PROXY TCP4 203.0.113.5 10.0.0.1 70000 80\r\n", State::Malformed, "", 0},
      {"v1 port with a zero first", "PROXY TCP4 203.0.113.5 10.0.0.1 0400 80\r\n", State::Malformed, "", 0},
      {"v1 missing port", "PROXY TCP4 203.0.113.5 10.0.0.1 40000\r\n", State::Malformed, "", 0},
      {"v1 two spaces", "PROXY TCP4  203.0.113.5 10.0.0.1 40000 80\r\n", State::Malformed, "", 0},
      {"v1 unknown family", "PROXY UDP4 203.0.113.5 10.0.0.1 40000 80\r\n", State::Malformed, "", 0},
      {"v1 line without end", "PROXY TCP4 " + std::string(120, '1'), State::Malformed, "", 0},
      {"plain request", request, State::Malformed, "", 0},
      {"v2 TCP4", v2(0x21, 0x11, kV4Addresses) + request, State::Complete, "198.51.100.7", 28},
      {"v2 TCP6", v2(0x21, 0x21, kV6Addresses), State::Complete, "2001:db8::9", 52},
      {"v2 with extensions", v2(0x21, 0x11, kV4Addresses + std::string("\x04\x00\x02hi", 5)), State::Complete,
       "198.51.100.7", 33},
      {"v2 LOCAL", v2(0x20, 0x00, ""), State::Complete, "", 16},
      {"v2 UNSPEC", v2(0x21, 0x00, ""), State::Complete, "", 16},
      {"v2 cut in the signature", kV2Signature.substr(0, 7), State::Incomplete, "", 0},
      {"v2 cut in the addresses", v2(0x21, 0x11, kV4Addresses).substr(0, 20), State::Incomplete, "", 0},
      {"v2 version 3", v2(0x31, 0x11, kV4Addresses), State::Malformed, "", 0},
      {"v2 unknown command", v2(0x22, 0x11, kV4Addresses), State::Malformed, "", 0},
      {"v2 TCP4 too short", v2(0x21, 0x11, kV4Addresses.substr(0, 8)), State::Malformed, "", 0},
      {"v2 TCP6 too short", v2(0x21, 0x21, kV4Addresses), State::Malformed, "", 0},
      {"v2 too long", v2(0x21, 0x11, kV4Addresses + std::string(kMaxProxyHeaderBytes, 'x')), State::Malformed, "", 0},
  };
  // Incomplete means a prefix of a possible header, which more bytes may still complete; Malformed
  // covers bytes that can never become one, such as a plain request, a v1 line past the protocol's
  // 107-byte limit with no CRLF, or a v2 body too short for its family although the length field
  // matches it.
  for (const Case &c : cases) {
    ProxyHeader header = parse_proxy_header(c.bytes);
    // Compared as ints so that a mismatch prints the two enum states as numbers.
    EXPECT_EQ(static_cast<int>(header.state), static_cast<int>(c.state)) << c.label;
    if (c.state != State::Complete) continue;
    EXPECT_EQ(header.address, c.address) << c.label;
    EXPECT_EQ(header.length, c.length) << c.label;
  }
}

TEST(ForwardedClient, TakesTheRightMostUntrustedAddressOnlyFromTrustedPeers) {
  // Trusted proxies given as a single address and as IPv4 and IPv6 prefixes; only a peer inside
  // one of them may name the client.
  std::vector<AddressRange> trusted = {*parse_address_range("127.0.0.1"), *parse_address_range("10.1.0.0/16"),
                                       *parse_address_range("fd00:1::/32")};
  // The cases show the rule: headers count only from a trusted peer; the chain is read from its
  // right end, skipping trusted hops, and the first untrusted address is the client; if every hop
  // is trusted the leftmost is taken; ports and brackets are stripped; Forwarded wins over
  // X-Forwarded-For; with nothing usable the peer itself is the client.
  struct Case {
    std::string label;
    std::string peer;
    std::vector<std::string_view> forwarded;
    std::vector<std::string_view> x_forwarded_for;
    std::string client;
  } cases[] = {
      {"untrusted peer", "192.0.2.1", {}, {"203.0.113.9"}, "192.0.2.1"},
      {"untrusted peer, Forwarded", "192.0.2.1", {"for=203.0.113.9"}, {}, "192.0.2.1"},
      {"trusted peer, one hop", "127.0.0.1", {}, {"203.0.113.9"}, "203.0.113.9"},
      {"spoofed left part", "127.0.0.1", {}, {"198.51.100.1, 203.0.113.9"}, "203.0.113.9"},
      {"trusted hops skipped", "127.0.0.1", {}, {"198.51.100.1, 203.0.113.9, 10.1.2.3"}, "203.0.113.9"},
      {"several headers in order", "127.0.0.1", {}, {"198.51.100.1", "203.0.113.9"}, "203.0.113.9"},
      {"all trusted", "127.0.0.1", {}, {"10.1.0.5, 10.1.0.6"}, "10.1.0.5"},
      {"IPv6 peer and client", "fd00:1::7", {}, {"2001:db8::42"}, "2001:db8::42"},
      {"IPv4 with a port", "127.0.0.1", {}, {"203.0.113.9:4711"}, "203.0.113.9"},
      {"IPv6 in brackets", "127.0.0.1", {}, {"[2001:db8::42]:4711"}, "2001:db8::42"},
      {"no header", "127.0.0.1", {}, {}, "127.0.0.1"},
      {"garbage", "127.0.0.1", {}, {"not-an-address"}, "127.0.0.1"},
      {"Forwarded for=", "127.0.0.1", {"for=203.0.113.9;proto=https"}, {}, "203.0.113.9"},
      {"Forwarded quoted IPv6", "127.0.0.1", {"for=\"[2001:db8::42]:4711\""}, {}, "2001:db8::42"},
      {"Forwarded chain",
       "127.0.0.1",
       {"for=198.51.100.1, For=203.0.113.9;by=10.1.0.1, for=10.1.0.7"},
       {},
       "203.0.113.9"},
      {"Forwarded over X-Forwarded-For", "127.0.0.1", {"for=203.0.113.9"}, {"198.51.100.1"}, "203.0.113.9"},
      {"Forwarded obfuscated", "127.0.0.1", {"for=_hidden"}, {}, "127.0.0.1"},
  };
  for (const Case &c : cases) {
    ForwardingHeaders headers{c.forwarded, c.x_forwarded_for};
    EXPECT_EQ(forwarded_client(c.peer, headers, trusted), c.client) << c.label;
  }
  // With no trusted ranges even loopback is an ordinary peer, so its header is ignored.
  EXPECT_EQ(forwarded_client("127.0.0.1", {{}, {"203.0.113.9"}}, {}), "127.0.0.1") << "no trusted proxies";
}

}  // namespace
}  // namespace quintara
