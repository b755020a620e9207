// Rendering of the statistics document.
#include "render/statistics_document.h"

#include "render/display_text.h"

#include <cstdint>

namespace quintara {
namespace {

// The text is escaped through xml_text; the element name is written as given.
void add_element(std::string &out, const char *name, std::string_view text) {
  out.append("<").append(name).append(">").append(xml_text(text)).append("</").append(name).append(">");
}

// The number is written in decimal by std::to_string, so a negative value keeps its minus sign.
void add_element(std::string &out, const char *name, int64_t value) { add_element(out, name, std::to_string(value)); }

// Each box in the list becomes one element named `name`, with its fields in a fixed order and the
// description under des.
void add_ranking(std::string &out, const char *name, const std::vector<WebBox> &ranking) {
  for (const WebBox &box : ranking) {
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

// display_text runs first, so the control characters XML 1.0 refuses are already gone. Then the
// ASCII specials are replaced byte by byte. Example: "a<b" plus a line feed becomes "a&lt;b&#10;".
std::string xml_text(std::string_view raw) {
  std::string shown = display_text(raw);
  std::string out;
  out.reserve(shown.size());
  for (char c : shown) {
    switch (c) {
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
        out.push_back(c);
    }
  }
  return out;
}

// The db element holds the counts and one list-g per group. After it come list-a for the uptime
// ranking and list-b for the record ranking. The declared UTF-8 holds because every text passes
// through display_text.
std::string render_statistics_document(const StatisticsDocumentData &stats) {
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
