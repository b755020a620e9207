// Naming and counting client addresses.
#include "http/client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace quintara {

ClientAddress client_address(const sockaddr_storage &peer) {
  ClientAddress address;
  char text[INET6_ADDRSTRLEN] = "";
  if (peer.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(peer).sin_addr, text, sizeof text);
    address.text = text;
    address.counted_as = text;
  } else if (peer.ss_family == AF_INET6) {
    const in6_addr &ip = reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr;
    inet_ntop(AF_INET6, &ip, text, sizeof text);
    address.text = text;
    if (IN6_IS_ADDR_V4MAPPED(&ip)) {
      inet_ntop(AF_INET, ip.s6_addr + 12, text, sizeof text);
      address.counted_as = text;
    } else {
      in6_addr prefix = ip;
      std::memset(prefix.s6_addr + 8, 0, 8);
      inet_ntop(AF_INET6, &prefix, text, sizeof text);
      address.counted_as = std::string(text) + "/64";
    }
  }
  return address;
}

}  // namespace quintara
