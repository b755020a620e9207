// Reading the chain of addresses proxies add to a request, and choosing the
// client from its right end, where the proxies this server trusts wrote.
#include "protocol/forwarded_client.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace quintara {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    parts.push_back(trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool is_valid_address(std::string_view text) { return parse_address_range(text).has_value(); }

// A node as proxies write it: "192.0.2.7", "192.0.2.7:4711", "2001:db8::7",
// "[2001:db8::7]" or "[2001:db8::7]:4711"; empty when it names no address.
std::string node_address(std::string_view node) {
  if (node.size() >= 2 && node.front() == '"' && node.back() == '"') node = node.substr(1, node.size() - 2);
  if (!node.empty() && node.front() == '[') {
    size_t close = node.find(']');
    if (close == std::string_view::npos) return "";
    node = node.substr(1, close - 1);
  } else if (std::count(node.begin(), node.end(), ':') == 1) {
    node = node.substr(0, node.find(':'));  // IPv4 with a port
  }
  if (node.find('/') != std::string_view::npos || !is_valid_address(node)) return "";
  return std::string(node);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The for= of each element of Forwarded: elements split by ',', their pairs
// by ';'. An element without for= counts as a hop of unknown address.
std::vector<std::string> forwarded_chain(const std::vector<std::string_view> &values) {
  std::vector<std::string> chain;
  for (std::string_view value : values)
    for (std::string_view element : split(value, ',')) {
      std::string address;
      for (std::string_view pair : split(element, ';')) {
        size_t equals = pair.find('=');
        if (equals != std::string_view::npos && equals_ignoring_case(trim(pair.substr(0, equals)), "for"))
          address = node_address(trim(pair.substr(equals + 1)));
      }
      chain.push_back(address);
    }
  return chain;
}

std::vector<std::string> x_forwarded_for_chain(const std::vector<std::string_view> &values) {
  std::vector<std::string> chain;
  for (std::string_view value : values)
    for (std::string_view node : split(value, ',')) chain.push_back(node_address(node));
  return chain;
}

bool is_trusted(std::string_view address, const std::vector<AddressRange> &trusted) {
  return std::any_of(trusted.begin(), trusted.end(),
                     [address](const AddressRange &range) { return range_contains(range, address); });
}

}  // namespace

std::string forwarded_client(std::string_view peer, const ForwardingHeaders &headers,
                             const std::vector<AddressRange> &trusted) {
  if (trusted.empty() || !is_trusted(peer, trusted)) return std::string(peer);
  std::vector<std::string> chain =
      headers.forwarded.empty() ? x_forwarded_for_chain(headers.x_forwarded_for) : forwarded_chain(headers.forwarded);
  if (chain.empty()) return std::string(peer);
  for (auto hop = chain.rbegin(); hop != chain.rend(); ++hop) {
    if (hop->empty()) return std::string(peer);  // a hop that cannot be named ends the trust
    if (!is_trusted(*hop, trusted)) return *hop;
  }
  return chain.front();
}

}  // namespace quintara
