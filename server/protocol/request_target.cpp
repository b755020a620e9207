// Request target splitting and document query parsing.
#include "protocol/request_target.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <climits>

namespace quintara {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The text up to the next '&'.
std::string_view up_to_ampersand(std::string_view text) { return text.substr(0, text.find('&')); }

}  // namespace

std::optional<int32_t> parse_int32(std::string_view text) {
  size_t pos = 0;
  bool negative = pos < text.size() && text[pos] == '-';
  if (negative) ++pos;
  if (pos == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; pos < text.size(); ++pos) {
    if (!std::isdigit(static_cast<unsigned char>(text[pos]))) return std::nullopt;
    value = value * 10 + (text[pos] - '0');
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

RequestTarget split_target(std::string_view target) {
  if (target.size() >= 7 && strncasecmp(target.data(), "http://", 7) == 0) {
    size_t path_at = target.find('/', 7);
    target = path_at == std::string_view::npos ? std::string_view("/") : target.substr(path_at);
  }
  RequestTarget split;
  size_t question = target.find('?');
  split.path = target.substr(0, question);
  if (question != std::string_view::npos) split.query = target.substr(question + 1);
  return split;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

int clamp_list_length(std::string_view text) {
  // Any count of digits: a number too large for any integer type still means
  // "as many as there are".
  bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return kDefaultListLength;
  if (negative) return kDefaultListLength;
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.size() > 3) return kMaxListLength;
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return std::clamp(value, kDefaultListLength, kMaxListLength);
}

DocumentQuery parse_document_query(std::string_view query) {
  DocumentQuery parsed;
  std::string_view rest = query;
  std::string_view limit_text;
  size_t limit_at = query.rfind("&limit=");
  if (limit_at != std::string_view::npos) {
    limit_text = up_to_ampersand(query.substr(limit_at + 7));
    rest = query.substr(0, limit_at);
  } else if (starts_with(query, "limit=")) {
    limit_text = up_to_ampersand(query.substr(6));
    size_t next = query.find('&');
    rest = next == std::string_view::npos ? std::string_view() : query.substr(next + 1);
  }
  parsed.limit = clamp_list_length(limit_text);

  if (starts_with(rest, "user=")) {
    parsed.user = percent_decode(rest.substr(5));
  } else if (starts_with(rest, "group=")) {
    parsed.group = parse_int32(percent_decode(up_to_ampersand(rest.substr(6))));
  }
  return parsed;
}

}  // namespace quintara
