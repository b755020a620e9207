// Accept-Encoding by its bytes: codings, each with an optional quality.
#include "protocol/accept_encoding.h"

#include <algorithm>
#include <optional>

namespace quintara {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// The quality a "q=" value gives, 0 to 1000 in thousandths; none when it is
// not a quality ("0", "0.5", "1.000" are; "2", ".5", "0.1234" are not).
std::optional<int> quality(std::string_view value) {
  if (value.empty() || (value[0] != '0' && value[0] != '1')) return std::nullopt;
  const bool one = value[0] == '1';
  value.remove_prefix(1);
  if (value.empty()) return one ? 1000 : 0;
  if (value[0] != '.' || value.size() > 4) return std::nullopt;
  int thousandths = 0;
  int scale = 100;
  for (char digit : value.substr(1)) {
    if (digit < '0' || digit > '9' || (one && digit != '0')) return std::nullopt;
    thousandths += (digit - '0') * scale;
    scale /= 10;
  }
  return one ? 1000 : thousandths;
}

// The quality of one element "coding;q=0.5;..." and its coding; a broken
// quality counts as a refusal, which is the safe reading.
int element_quality(std::string_view element, std::string_view &coding) {
  size_t semicolon = element.find(';');
  coding = trimmed(element.substr(0, semicolon));
  int q = 1000;
  while (semicolon != std::string_view::npos) {
    element.remove_prefix(semicolon + 1);
    semicolon = element.find(';');
    std::string_view parameter = trimmed(element.substr(0, semicolon));
    size_t equals = parameter.find('=');
    if (equals == std::string_view::npos || !same_letters(trimmed(parameter.substr(0, equals)), "q")) continue;
    q = quality(trimmed(parameter.substr(equals + 1))).value_or(0);
  }
  return q;
}

}  // namespace

bool accepts_gzip(std::string_view field) {
  std::optional<int> gzip;
  std::optional<int> any;
  while (!field.empty()) {
    size_t comma = field.find(',');
    std::string_view coding;
    int q = element_quality(field.substr(0, comma), coding);
    // The named coding decides over "*", whichever comes first.
    if (same_letters(coding, "gzip") || same_letters(coding, "x-gzip"))
      gzip = gzip ? std::max(*gzip, q) : q;
    else if (coding == "*")
      any = q;
    if (comma == std::string_view::npos) break;
    field.remove_prefix(comma + 1);
  }
  if (gzip) return *gzip > 0;
  return any.value_or(0) > 0;
}

}  // namespace quintara
