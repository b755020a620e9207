// Bounds and framing of a request head, on its bytes.
#include "http/request_head.h"

#include <cstring>
#include <string_view>

namespace quintara {
namespace {

constexpr std::string_view kTooLarge = "request head too large";
constexpr std::string_view kFolded = "a header field folded onto a second line";
constexpr std::string_view kTwoLengths = "two different Content-Length values";
constexpr std::string_view kLengthAndCoding = "Content-Length beside Transfer-Encoding";
constexpr std::string_view kTwoCodings = "Transfer-Encoding given more than once";

// Folds only ASCII capitals in `name`, so `lower_case` must already be lower-case; for example
// "Content-LENGTH" matches "content-length", and names of different lengths never match.
bool same_name(std::string_view name, std::string_view lower_case) {
  if (name.size() != lower_case.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if ((name[i] >= 'A' && name[i] <= 'Z' ? name[i] - 'A' + 'a' : name[i]) != lower_case[i]) return false;
  return true;
}

// Strips spaces and tabs from both ends, so " 12\t" gives "12"; text that is all blanks gives an
// empty view.
std::string_view trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// The next line of head from `at` without its line end; moves `at` past it.
std::string_view next_line(std::string_view head, size_t &at) {
  size_t end = head.find('\n', at);
  if (end == std::string_view::npos) end = head.size();
  std::string_view line = head.substr(at, end - at);
  at = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

// A line end followed at once by another line end, LF or CRLF, ends the head. For "GET /
// HTTP/1.1\r\n\r\n" the first LF is at index 15 and the next bytes are "\r\n", so the length is
// 18.
size_t request_head_length(std::string_view input) {
  const char *start = input.data();
  const char *end = start + input.size();
  for (const char *at = start; at < end;) {
    auto *line_end = static_cast<const char *>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    if (line_end == nullptr) return 0;
    // Both look-aheads are bounds-checked, so a head that so far ends in a lone LF, or in LF then
    // CR, yields 0 until more input arrives.
    if (line_end + 1 < end && line_end[1] == '\n') return static_cast<size_t>(line_end + 2 - start);
    if (line_end + 2 < end && line_end[1] == '\r' && line_end[2] == '\n')
      return static_cast<size_t>(line_end + 3 - start);
    at = line_end + 1;
  }
  return 0;
}

HeadVerdict check_head_size(std::string_view input, size_t max_bytes) {
  HeadVerdict verdict;
  // Only the first max_bytes are searched, so a blank line lying beyond the bound does not count.
  // Input no longer than the bound that is not yet whole stays at status 0 and length 0.
  verdict.length = request_head_length(input.substr(0, max_bytes));
  if (verdict.length == 0 && input.size() > max_bytes) {
    verdict.status = 431;
    verdict.reason = kTooLarge;
  }
  return verdict;
}

HeadVerdict check_request_head(std::string_view input, size_t max_bytes) {
  HeadVerdict verdict = check_head_size(input, max_bytes);
  // Framing is checked only once the head is whole and within its bound; otherwise the size
  // verdict is returned as it is.
  if (verdict.status != 0 || verdict.length == 0) return verdict;

  std::string_view head = input.substr(0, verdict.length);
  size_t at = 0;
  // One empty line before the request line is skipped, as the parser does.
  if (next_line(head, at).empty()) next_line(head, at);
  int codings = 0, lengths = 0;
  std::string_view first_length;
  bool lengths_differ = false;
  // The loop ends at the empty line that closes the head.
  for (std::string_view line = next_line(head, at); !line.empty(); line = next_line(head, at)) {
    if (line.front() == ' ' || line.front() == '\t') {
      verdict.status = 400;
      verdict.reason = kFolded;
      return verdict;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;  // the parser refuses it
    std::string_view name = line.substr(0, colon);
    if (same_name(name, "transfer-encoding")) {
      ++codings;
    } else if (same_name(name, "content-length")) {
      std::string_view value = trimmed(line.substr(colon + 1));
      // Values are compared as trimmed text, so "5" and " 5" count as the same, but "5" and "05"
      // differ.
      if (lengths++ == 0)
        first_length = value;
      else if (value != first_length)
        lengths_differ = true;
    }
  }
  // Each later check overwrites the reason, so differing lengths win over length beside coding,
  // which wins over two codings; any reason makes the status 400.
  if (codings > 1) verdict.reason = kTwoCodings;
  if (codings > 0 && lengths > 0) verdict.reason = kLengthAndCoding;
  if (lengths_differ) verdict.reason = kTwoLengths;
  if (!verdict.reason.empty()) verdict.status = 400;
  return verdict;
}

}  // namespace quintara
