// Splitting "HOST:PORT" and reading the port.
#include "protocol/host_port.h"

#include "protocol/text_scan.h"

namespace quintara {
namespace {

constexpr int kMaxPort = 65535;

}  // namespace

std::optional<int> parse_port(std::string_view text) {
  std::optional<int64_t> port = parse_decimal(text, 0, kMaxPort);
  if (!port) return std::nullopt;
  return static_cast<int>(*port);
}

std::optional<HostPort> parse_host_port(std::string_view text) {
  HostPort address;
  std::optional<std::string_view> port_text;
  if (take_prefix(text, "[")) {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    address.host = text.substr(0, close);
    text.remove_prefix(close + 1);
    if (take_prefix(text, ":"))
      port_text = text;
    else if (!text.empty())
      return std::nullopt;
  } else {
    size_t colon = text.rfind(':');
    address.host = text.substr(0, colon);
    if (colon != std::string_view::npos) port_text = text.substr(colon + 1);
  }
  if (address.host.empty()) return std::nullopt;
  if (port_text && !(address.port = parse_port(*port_text))) return std::nullopt;
  return address;
}

}  // namespace quintara
