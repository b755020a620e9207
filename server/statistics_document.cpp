// Rendering of the statistics document.
#include "statistics_document.h"

#include <cstdint>

namespace quintara {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at `pos` and its code point, or 0.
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
  // A sequence cut off by the end of the text is invalid, and this check also keeps the loop below
  // inside the view.
  if (pos + length > text.size()) return 0;
  // Each continuation byte must be 10xxxxxx and adds six bits; for C3 A9 the lead leaves 0x03,
  // then (0x03 << 6) | 0x29 gives 0xE9.
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code_point = code_point << 6 | (next & 0x3F);
  }
  bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80 for two bytes), values past
  // the Unicode range, and UTF-16 surrogates.
  if (code_point < min || code_point > 0x10FFFF || surrogate) return 0;
  return length;
}

void add_element(std::string &out, const char *name, std::string_view text) {
  out.append("<").append(name).append(">").append(xml_text(text)).append("</").append(name).append(">");
}

void add_element(std::string &out, const char *name, int64_t value) { add_element(out, name, std::to_string(value)); }

void add_ranking(std::string &out, const char *name, const std::vector<RankedBox> &ranking) {
  for (const RankedBox &box : ranking) {
    out.append("<").append(name).append(">");
    add_element(out, "user", box.user);
    add_element(out, "uptime", box.uptime);
    add_element(out, "record", box.record);
    add_element(out, "os", box.os);
    add_element(out, "des", box.description);
    add_element(out, "group", box.group);
    out.append("</").append(name).append(">\n");
  }
}

}  // namespace

// Makes text valid UTF-8 and usable as XML 1.0 element content: markup characters become entities,
// and characters XML forbids and each undecodable byte become U+FFFD. Quotes stay literal, which
// is enough outside attributes.
std::string xml_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t pos = 0; pos < raw.size();) {
    uint32_t code_point = 0;
    size_t length = utf8_sequence(raw, pos, code_point);
    if (length == 0) {
      out.append(kReplacement);
      // Skips only one byte, so a truncated sequence E2 82 yields two replacement characters and
      // decoding starts again on the next byte.
      ++pos;
      continue;
    }
    switch (code_point) {
      case '&':
        out.append("&amp;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      // Kept as references: a parser would turn a literal CR into LF.
      case '\t':
        out.append("&#9;");
        break;
      case '\n':
        out.append("&#10;");
        break;
      case '\r':
        out.append("&#13;");
        break;
      default:
        // Other control characters and the noncharacters FFFE and FFFF are not allowed in XML 1.0.
        if (code_point < 0x20 || code_point == 0xFFFE || code_point == 0xFFFF)
          out.append(kReplacement);
        else
          out.append(raw.substr(pos, length));
    }
    pos += length;
  }
  return out;
}

// Every text goes through add_element and so through xml_text; the ranking sections stay empty
// when the statistics carry no rankings.
std::string render_statistics_document(const Statistics &stats) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<uptime>\n<db>";
  add_element(out, "devices", stats.devices);
  add_element(out, "users", stats.users);
  add_element(out, "groups", stats.groups);
  out.append("\n");
  for (const GroupInfo &group : stats.group_list) {
    out.append("<list-g>");
    add_element(out, "id", group.id);
    add_element(out, "desc", group.description);
    out.append("</list-g>\n");
  }
  out.append("</db>\n");
  add_ranking(out, "list-a", stats.uptime_ranking);
  add_ranking(out, "list-b", stats.record_ranking);
  out.append("</uptime>\n");
  return out;
}

}  // namespace quintara
