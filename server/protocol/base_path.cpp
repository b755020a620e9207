// Checking the base path and moving paths under it and out of it.
#include "protocol/base_path.h"

#include "model/defaults.h"

#include <cctype>

namespace quintara {
namespace {

// Characters a path segment may hold without percent-encoding, but for '%'
// itself: a browser sends them as they are, so a request's raw path starts
// with the base path byte for byte.
bool plain_path_character(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  if (byte >= 0x80) return false;
  return std::isalnum(byte) || std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> normalise_base_path(std::string_view text, std::string &error) {
  if (text.empty() || text.front() != '/') {
    error = "must start with '/'";
    return std::nullopt;
  }
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.size() > kMaxBasePathLength) {
    error = "longer than " + std::to_string(kMaxBasePathLength) + " characters";
    return std::nullopt;
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the '/' before the segment
    std::string_view segment = rest.substr(0, rest.find('/'));
    rest.remove_prefix(segment.size());
    if (segment.empty() || segment == "." || segment == "..") {
      error = "has an empty, \".\" or \"..\" segment";
      return std::nullopt;
    }
    for (char c : segment) {
      if (!plain_path_character(c)) {
        error = "may hold letters, digits, '/' and -._~!$&'()*+,;=:@ only";
        return std::nullopt;
      }
    }
  }
  return std::string(text);
}

std::string under_base(std::string_view base, std::string_view site_path) {
  return std::string(base).append(site_path);
}

std::optional<std::string_view> strip_base(std::string_view base, std::string_view path) {
  if (path.size() <= base.size() || path.compare(0, base.size(), base) != 0 || path[base.size()] != '/')
    return std::nullopt;
  return path.substr(base.size());
}

}  // namespace quintara
