// A client's address as the server names it and as it counts connections:
// the numeric address, and the key its connections are counted under.
#pragma once

#include <sys/socket.h>

#include <string>

namespace quintara {

struct ClientAddress {
  std::string text;        // the numeric address, for logs: "192.0.2.7", "2001:db8::7"
  std::string counted_as;  // the key of the per-address limit
};

// An IPv4 address counts whole, and so does one mapped into IPv6
// ("::ffff:192.0.2.7" counts as "192.0.2.7"); any other IPv6 address counts
// by its /64 ("2001:db8:1:2::/64"), the block one host is commonly given,
// so that a host cannot escape the limit by changing its low 64 bits.
ClientAddress client_address(const sockaddr_storage &peer);

}  // namespace quintara
