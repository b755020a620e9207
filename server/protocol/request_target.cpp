// Request target splitting and document query parsing.
#include "protocol/request_target.h"

#include "protocol/text_scan.h"

#include <strings.h>
#include <algorithm>

namespace quintara {
namespace {

constexpr std::string_view kAbsoluteFormScheme = "http://";
constexpr std::string_view kLimitParameter = "limit=";
constexpr std::string_view kLaterLimitParameter = "&limit=";
constexpr std::string_view kUserParameter = "user=";
constexpr std::string_view kGroupParameter = "group=";

// The text up to the next '&'.
std::string_view up_to_ampersand(std::string_view text) { return text.substr(0, text.find('&')); }

}  // namespace

RequestTarget split_target(std::string_view target) {
  const size_t scheme = kAbsoluteFormScheme.size();
  if (target.size() >= scheme && strncasecmp(target.data(), kAbsoluteFormScheme.data(), scheme) == 0) {
    size_t path_at = target.find('/', scheme);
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
    std::string_view escape = text.substr(i + 1, 2);
    std::optional<uint64_t> byte;
    if (text[i] == '%' && escape.size() == 2 && (byte = take_hex(escape, 0xFF)) && escape.empty()) {
      out += static_cast<char>(*byte);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

LimitSplit split_limit(std::string_view query) {
  LimitSplit split;
  split.rest = query;
  size_t later = query.rfind(kLaterLimitParameter);
  if (later != std::string_view::npos) {
    split.limit = up_to_ampersand(query.substr(later + kLaterLimitParameter.size()));
    split.rest = query.substr(0, later);
  } else if (std::string_view rest = query; take_prefix(rest, kLimitParameter)) {
    split.limit = up_to_ampersand(rest);
    size_t next = query.find('&');
    split.rest = next == std::string_view::npos ? std::string_view() : query.substr(next + 1);
  }
  return split;
}

int clamp_list_length(std::string_view text) {
  // Only digits count as a number: "-5", "+5" and "1e3" are not one.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return kDefaultListLength;
  // Any count of digits: a number too large for any integer type still means
  // "as many as there are".
  std::optional<int64_t> value = parse_decimal(text, 0, kMaxListLength);
  if (!value) return kMaxListLength;
  return std::clamp(static_cast<int>(*value), kDefaultListLength, kMaxListLength);
}

DocumentQuery parse_document_query(std::string_view query) {
  DocumentQuery parsed;
  LimitSplit split = split_limit(query);
  parsed.limit = clamp_list_length(split.limit);
  std::string_view rest = split.rest;
  if (take_prefix(rest, kUserParameter)) {
    parsed.user = percent_decode(rest);
  } else if (take_prefix(rest, kGroupParameter)) {
    parsed.group = parse_int32(percent_decode(up_to_ampersand(rest)));
  }
  return parsed;
}

}  // namespace quintara
