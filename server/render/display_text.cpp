// The one rule for showing stored texts, shared by the pages and the JSON.
#include "render/display_text.h"

#include <cstdint>

namespace quintara {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at `pos` and its code point, or 0:
// overlong forms, surrogates and code points above U+10FFFF are not valid.
size_t utf8_sequence(std::string_view text, size_t pos, uint32_t &code_point) {
  unsigned char lead = static_cast<unsigned char>(text[pos]);
  size_t length;
  uint32_t min;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, code_point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, code_point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code_point = code_point << 6 | (next & 0x3F);
  }
  bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (code_point < min || code_point > 0x10FFFF || surrogate) return 0;
  return length;
}

bool shown(uint32_t code_point) {
  if (code_point == '\t' || code_point == '\n' || code_point == '\r') return true;
  bool c0 = code_point < 0x20;
  bool delete_or_c1 = code_point >= 0x7F && code_point <= 0x9F;  // DEL, then C1 such as NEL and CSI
  return !c0 && !delete_or_c1 && code_point != 0xFFFE && code_point != 0xFFFF;
}

}  // namespace

std::string display_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t pos = 0; pos < raw.size();) {
    uint32_t code_point = 0;
    size_t length = utf8_sequence(raw, pos, code_point);
    if (length == 0) {
      out.append(kReplacement);
      ++pos;
      continue;
    }
    if (shown(code_point))
      out.append(raw.substr(pos, length));
    else
      out.append(kReplacement);
    pos += length;
  }
  return out;
}

}  // namespace quintara
