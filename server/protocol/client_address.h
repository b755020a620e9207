// Client addresses as the per-address limits count them: an IPv4 address on
// its own, an IPv6 address by its /64 (the share one host usually gets, so
// that a host cannot slip past a limit by moving within it), and the ranges
// an operator exempts from those limits ("ADDRESS" or "ADDRESS/BITS").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quintara {

// The key a per-address limit counts `numeric` (as accept() gave it) under:
// "203.0.113.7" for IPv4 (also when it came IPv4-mapped, "::ffff:203.0.113.7"),
// "2001:db8:1:2::/64" for any address of that IPv6 /64. Text that is no
// address is its own key.
std::string address_block(std::string_view numeric);

struct AddressRange {
  std::array<uint8_t, 16> bytes{};  // IPv4 in the first 4
  bool ipv6 = false;
  int bits = 0;  // leading bits that must match
};

// "ADDRESS" (the one address) or "ADDRESS/BITS", IPv4 or IPv6, without
// brackets; none when it is not one, or BITS is larger than the address.
std::optional<AddressRange> parse_address_range(std::string_view text);

// Whether the numeric address (IPv4-mapped IPv6 counts as IPv4) lies in the range.
bool range_contains(const AddressRange &range, std::string_view numeric);

}  // namespace quintara
