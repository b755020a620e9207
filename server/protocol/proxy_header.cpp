// Reading PROXY protocol headers, version 1 ("PROXY TCP4 ...\r\n") and
// version 2 (a binary signature, then the addresses).
#include "protocol/proxy_header.h"

#include "protocol/text_scan.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace quintara {
namespace {

constexpr std::string_view kV1Prefix = "PROXY ";
constexpr size_t kV1MaxLength = 107;  // the longest line, "\r\n" included
constexpr unsigned char kV2Signature[12] = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};
constexpr size_t kV2FixedLength = 16;

ProxyHeader malformed() {
  ProxyHeader header;
  header.state = ProxyHeader::State::Malformed;
  return header;
}

ProxyHeader complete(size_t length, std::string address) {
  ProxyHeader header;
  header.state = ProxyHeader::State::Complete;
  header.length = length;
  header.address = std::move(address);
  return header;
}

// Whether bytes could still become `prefix` (or start with it).
bool agrees_with(std::string_view bytes, std::string_view prefix) {
  size_t n = std::min(bytes.size(), prefix.size());
  return bytes.substr(0, n) == prefix.substr(0, n);
}

std::vector<std::string_view> split_spaces(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (start <= text.size()) {
    size_t space = text.find(' ', start);
    if (space == std::string_view::npos) space = text.size();
    words.push_back(text.substr(start, space - start));
    start = space + 1;
  }
  return words;
}

// "PROXY TCP4 SOURCE DESTINATION SPORT DPORT\r\n", TCP6 alike, or
// "PROXY UNKNOWN" and anything up to the line's end.
ProxyHeader parse_v1(std::string_view bytes) {
  size_t end = bytes.find("\r\n");
  if (end == std::string_view::npos) return bytes.size() >= kV1MaxLength ? malformed() : ProxyHeader{};
  if (end + 2 > kV1MaxLength) return malformed();
  std::vector<std::string_view> words = split_spaces(bytes.substr(kV1Prefix.size(), end - kV1Prefix.size()));
  if (words[0] == "UNKNOWN") return complete(end + 2, "");
  if (words.size() != 5 || (words[0] != "TCP4" && words[0] != "TCP6")) return malformed();
  int family = words[0] == "TCP4" ? AF_INET : AF_INET6;
  unsigned char scratch[16];
  for (int i = 1; i <= 2; ++i) {
    std::string address(words[static_cast<size_t>(i)]);
    if (inet_pton(family, address.c_str(), scratch) != 1) return malformed();
  }
  for (int i = 3; i <= 4; ++i) {
    std::string_view port = words[static_cast<size_t>(i)];
    if (port.empty() || (port.size() > 1 && port[0] == '0') || !parse_decimal(port, 0, 65535)) return malformed();
  }
  return complete(end + 2, std::string(words[1]));
}

std::string numeric(int family, const unsigned char *bytes) {
  char text[INET6_ADDRSTRLEN];
  return inet_ntop(family, bytes, text, sizeof text) ? text : "";
}

// The signature, version and command (0x20 LOCAL, 0x21 PROXY), family and
// protocol, the length of what follows, then the addresses.
ProxyHeader parse_v2(std::string_view bytes) {
  if (bytes.size() < kV2FixedLength) return ProxyHeader{};
  auto byte = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char version_command = byte(12);
  if ((version_command & 0xF0) != 0x20) return malformed();
  size_t rest = size_t{byte(14)} << 8 | byte(15);
  size_t length = kV2FixedLength + rest;
  if (length > kMaxProxyHeaderBytes) return malformed();
  if (bytes.size() < length) return ProxyHeader{};
  const auto *body = reinterpret_cast<const unsigned char *>(bytes.data()) + kV2FixedLength;
  switch (version_command & 0x0F) {
    case 0x0:  // LOCAL: the balancer's own connection, a health check
      return complete(length, "");
    case 0x1:
      break;
    default:
      return malformed();
  }
  unsigned char family = byte(13) >> 4;
  if (family == 0x1) return rest >= 12 ? complete(length, numeric(AF_INET, body)) : malformed();
  if (family == 0x2) return rest >= 36 ? complete(length, numeric(AF_INET6, body)) : malformed();
  return complete(length, "");  // UNSPEC or a local socket: no address to take
}

}  // namespace

ProxyHeader parse_proxy_header(std::string_view bytes) {
  std::string_view signature(reinterpret_cast<const char *>(kV2Signature), sizeof kV2Signature);
  if (agrees_with(bytes, signature)) return bytes.size() < signature.size() ? ProxyHeader{} : parse_v2(bytes);
  if (agrees_with(bytes, kV1Prefix)) return bytes.size() < kV1Prefix.size() ? ProxyHeader{} : parse_v1(bytes);
  return malformed();
}

}  // namespace quintara
