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

// The peer's numeric address and the key address_block (protocol/) counts it
// under: IPv4 whole, also when mapped into IPv6; IPv6 by its /64.
ClientAddress client_address(const sockaddr_storage &peer);

}  // namespace quintara
