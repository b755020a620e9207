// Reading client addresses with inet_pton and cutting them to their blocks.
#include "protocol/client_address.h"

#include "protocol/text_scan.h"

#include <arpa/inet.h>

#include <cstring>

namespace quintara {
namespace {

constexpr int kIpv6BlockBits = 64;  // the block an IPv6 client is counted by

// An IPv4 address fills only the first four bytes and leaves the rest zero, so equal addresses
// compare equal as whole arrays.
struct Address {
  std::array<uint8_t, 16> bytes{};
  bool ipv6 = false;
};

// A numeric IPv4 or IPv6 address; an IPv4-mapped IPv6 one becomes IPv4.
std::optional<Address> parse_address(std::string_view text) {
  // inet_pton needs a terminated copy, and INET6_ADDRSTRLEN counts the terminator, so the text
  // must be shorter than it.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  char terminated[INET6_ADDRSTRLEN];
  std::memcpy(terminated, text.data(), text.size());
  terminated[text.size()] = '\0';
  Address address;
  // IPv4 is tried first; only when that fails is the text read as IPv6.
  if (inet_pton(AF_INET, terminated, address.bytes.data()) == 1) return address;
  if (inet_pton(AF_INET6, terminated, address.bytes.data()) != 1) return std::nullopt;
  static const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  // An IPv4-mapped address (::ffff:a.b.c.d) has its last four bytes moved to the front and the
  // rest cleared, so it is counted and matched as the IPv4 address it carries.
  if (std::memcmp(address.bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0) {
    std::memmove(address.bytes.data(), address.bytes.data() + 12, 4);
    std::memset(address.bytes.data() + 4, 0, 12);
    return address;
  }
  address.ipv6 = true;
  return address;
}

std::string address_text(const Address &address) {
  char text[INET6_ADDRSTRLEN];
  if (!inet_ntop(address.ipv6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text)) return std::string();
  return text;
}

// With bits = 20, bytes 0 and 1 stay whole, byte 2 keeps its top four bits (mask 0xF0) and bytes 3
// to 15 become zero.
void keep_leading_bits(std::array<uint8_t, 16> &bytes, int bits) {
  for (int i = 0; i < 16; ++i) {
    int kept = bits - 8 * i;
    if (kept >= 8) continue;
    bytes[static_cast<size_t>(i)] &= kept <= 0 ? 0 : static_cast<uint8_t>(0xFF << (8 - kept));
  }
}

}  // namespace

// Text that is not an address is returned unchanged; IPv4 comes back in inet_ntop's form, and IPv6
// cut to its /64 block with the suffix appended.
std::string address_block(std::string_view numeric) {
  std::optional<Address> address = parse_address(numeric);
  if (!address) return std::string(numeric);
  if (!address->ipv6) return address_text(*address);
  keep_leading_bits(address->bytes, kIpv6BlockBits);
  return address_text(*address) + "/" + std::to_string(kIpv6BlockBits);
}

std::optional<AddressRange> parse_address_range(std::string_view text) {
  std::string_view address_part = text.substr(0, text.find('/'));
  std::optional<Address> address = parse_address(address_part);
  if (!address) return std::nullopt;
  const int width = address->ipv6 ? 128 : 32;
  AddressRange range;
  range.ipv6 = address->ipv6;
  range.bits = width;
  // With a '/', the prefix length is parsed with 0 and the family's width as its bounds; without
  // one, the range is the single address.
  if (address_part.size() < text.size()) {
    std::optional<int64_t> bits = parse_decimal(text.substr(address_part.size() + 1), 0, width);
    if (!bits) return std::nullopt;
    range.bits = static_cast<int>(*bits);
  }
  range.bytes = address->bytes;
  // The bits past the prefix are cleared here so that range_contains can compare plain bytes after
  // clearing the same bits.
  keep_leading_bits(range.bytes, range.bits);
  return range;
}

bool range_contains(const AddressRange &range, std::string_view numeric) {
  std::optional<Address> address = parse_address(numeric);
  // An address of the other family never matches, but a mapped IPv6 address can match an IPv4
  // range.
  if (!address || address->ipv6 != range.ipv6) return false;
  keep_leading_bits(address->bytes, range.bits);
  return address->bytes == range.bytes;
}

}  // namespace quintara
