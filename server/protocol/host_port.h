// A server's address as people type it on a command line: "HOST:PORT", with
// an IPv6 address in brackets. Read the same way where the server is told
// where to listen and where the fleet is told where to report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quintara {

struct HostPort {
  std::string host;         // without brackets
  std::optional<int> port;  // none when the text names no port
};

// "HOST", "HOST:PORT", "[IPV6]" or "[IPV6]:PORT"; an IPv6 address without
// brackets must be followed by a port, as the last ':' ends the host. None
// when a bracket is not closed, the host is empty or the port is not a
// number from 0 to 65535.
std::optional<HostPort> parse_host_port(std::string_view text);

// A port number, 0 to 65535, in decimal digits only.
std::optional<int> parse_port(std::string_view text);

}  // namespace quintara
