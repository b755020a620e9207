// Naming client addresses; how they are counted is the protocol's one rule.
#include "http/client_address.h"

#include "protocol/client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace quintara {

ClientAddress client_address(const sockaddr_storage &peer) {
  ClientAddress address;
  char text[INET6_ADDRSTRLEN] = "";
  if (peer.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(peer).sin_addr, text, sizeof text);
  else if (peer.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr, text, sizeof text);
  address.text = text;
  address.counted_as = address_block(address.text);
  return address;
}

}  // namespace quintara
