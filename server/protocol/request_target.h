// Reading the raw request target: path and query, percent-decoding, and the
// parameters of a statistics document request.
#pragma once

#include "model/defaults.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quintara {

constexpr std::string_view kReportPath = "/data/morvo_in.pl";  // a box's report: the path, '?' and Base64
constexpr std::string_view kDocumentPath = "/getXML.php";      // the viewer's statistics document
constexpr size_t kMaxTargetLength = 2048;                      // characters; a real report needs fewer than 600

struct RequestTarget {
  std::string_view path;   // still percent-encoded
  std::string_view query;  // raw text after the first '?', empty without one
};

// Accepts the origin form "/path?query" and the absolute form
// "http://host:port/path?query" that a box sends when a proxy points at us.
RequestTarget split_target(std::string_view target);

// %XX sequences become their byte; '+' stays '+', because boxes and viewers
// put names and Base64 text into the URL as they are. A '%' that does not
// start a valid sequence is kept as it is.
std::string percent_decode(std::string_view text);

struct DocumentQuery {
  std::optional<int32_t> group;
  std::optional<std::string> user;  // percent-decoded
  int limit = kDefaultListLength;   // clamped to kDefaultListLength..kMaxListLength
};

// "group=N&limit=M" or "user=NAME&limit=M". The viewer puts the user name in
// unescaped, so a name may hold '&' and '=': it runs up to the last "&limit=".
DocumentQuery parse_document_query(std::string_view query);

// A query split at its list length: the text of "limit=", and the rest.
struct LimitSplit {
  std::string_view limit;  // empty without one
  std::string_view rest;   // the query without the limit parameter
};

// The one rule for "limit=" on every path: the value after the last
// "&limit=", or after "limit=" at the very start, up to the next '&'. It is
// found from the end rather than by splitting at every '&', because the
// viewer puts a user name into its query unescaped: in
// "user=a&limit=5&limit=20" the name is "a&limit=5" and the length 20.
LimitSplit split_limit(std::string_view query);

// A missing or non-numeric limit gives kDefaultListLength; numbers, however
// many digits they have, are clamped to kDefaultListLength..kMaxListLength.
int clamp_list_length(std::string_view text);

}  // namespace quintara
