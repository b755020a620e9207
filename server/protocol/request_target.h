// Reading the raw request target: path and query, percent-decoding, and the
// parameters of a statistics document request.
#pragma once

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

constexpr int kDefaultListLength = 10;
constexpr int kMaxListLength = 100;

struct DocumentQuery {
  std::optional<int32_t> group;
  std::optional<std::string> user;  // percent-decoded
  int limit = kDefaultListLength;   // clamped to 10..100
};

// "group=N&limit=M" or "user=NAME&limit=M". The viewer puts the user name in
// unescaped, so a name may hold '&' and '=': it runs up to the last "&limit=".
DocumentQuery parse_document_query(std::string_view query);

// A decimal number with an optional '-' that fits in 32 bits, and nothing else.
std::optional<int32_t> parse_int32(std::string_view text);

// A missing or non-numeric limit gives 10; numbers are clamped to 10..100.
int clamp_list_length(std::string_view text);

}  // namespace quintara
