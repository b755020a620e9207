// Drawing the badges: two flat parts with rounded ends, text in a common sans
// font, widths estimated from the number of characters since a server
// cannot measure glyphs.
#include "render/badge_svg.h"

#include "render/display_text.h"
#include "render/html_writer.h"

#include <algorithm>
#include <cstdio>

namespace quintara {
namespace {

constexpr int kLabelWidth = 92;
constexpr int kValueWidth = kBadgeWidth - kLabelWidth;
constexpr int kTextPadding = 6;  // each side of a text within its part
// Advance of an average glyph at 11 px in Verdana or DejaVu Sans; other
// scripts than Latin run wider.
constexpr double kLatinAdvance = 6.6;
constexpr double kOtherAdvance = 8.0;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr const char *kLabelColour = "#4a4f57";
constexpr const char *kUpColour = "#1d7a45";    // white text on it keeps a contrast above 4.5
constexpr const char *kDownColour = "#6b5a4e";  // the same, for a box not reporting now

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

double estimated_width(std::string_view text) {
  double width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (continuation(text[i])) continue;
    width += static_cast<unsigned char>(text[i]) < 0x80 ? kLatinAdvance : kOtherAdvance;
  }
  return width;
}

// Whole characters from the start of a valid UTF-8 text, and an ellipsis,
// within `room` pixels.
std::string cut_to_fit(std::string text, double room) {
  if (estimated_width(text) <= room) return text;
  room -= kOtherAdvance;  // the ellipsis
  while (!text.empty() && estimated_width(text) > room) {
    size_t last = text.size() - 1;
    while (last > 0 && continuation(text[last])) --last;
    text.resize(last);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + std::string(kEllipsis);
}

// "3d 4h", "5h 12m" or "42m": short enough for a badge.
std::string short_duration(int64_t seconds) {
  seconds = std::max<int64_t>(seconds, 0);
  long long days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60;
  char text[48];
  if (days > 0)
    std::snprintf(text, sizeof text, "%lldd %lldh", days, hours);
  else if (hours > 0)
    std::snprintf(text, sizeof text, "%lldh %lldm", hours, minutes);
  else
    std::snprintf(text, sizeof text, "%lldm", minutes);
  return text;
}

std::string badge_value(bool up, int64_t uptime, int64_t record) {
  return (up ? "up " + short_duration(uptime) : std::string("not up")) + " \xC2\xB7 best " + short_duration(record);
}

// A centred text in a part starting at `x` of `width` pixels, squeezed to the
// part's room when its estimate does not fit.
void add_text(std::string &out, int x, int width, const std::string &text) {
  const int room = width - 2 * kTextPadding;
  out.append("<text x=\"").append(std::to_string(x + width / 2)).append("\" y=\"14\"");
  if (estimated_width(text) > room)
    out.append(" textLength=\"").append(std::to_string(room)).append("\" lengthAdjust=\"spacingAndGlyphs\"");
  out.append(">").append(html_text(text)).append("</text>");
}

}  // namespace

std::string render_badge(std::string_view label, std::string_view value, bool up) {
  const std::string shown_label = cut_to_fit(display_text(label), kLabelWidth - 2 * kTextPadding);
  const std::string shown_value = display_text(value);
  const std::string width = std::to_string(kBadgeWidth), height = std::to_string(kBadgeHeight);
  std::string out;
  out.append("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"")
      .append(width)
      .append("\" height=\"")
      .append(height)
      .append("\" viewBox=\"0 0 ")
      .append(width)
      .append(" ")
      .append(height)
      .append("\" role=\"img\" aria-label=\"")
      .append(html_text(display_text(label) + ": " + shown_value))
      .append("\">\n<title>")
      .append(html_text(display_text(label)))
      .append(": ")
      .append(html_text(shown_value))
      .append("</title>\n");
  out.append("<clipPath id=\"round\"><rect width=\"")
      .append(width)
      .append("\" height=\"")
      .append(height)
      .append("\" rx=\"3\"/></clipPath>\n<g clip-path=\"url(#round)\">");
  out.append("<rect width=\"").append(std::to_string(kLabelWidth)).append("\" height=\"").append(height);
  out.append("\" fill=\"").append(kLabelColour).append("\"/>");
  out.append("<rect x=\"")
      .append(std::to_string(kLabelWidth))
      .append("\" width=\"")
      .append(std::to_string(kValueWidth));
  out.append("\" height=\"").append(height).append("\" fill=\"").append(up ? kUpColour : kDownColour).append("\"/>");
  out.append("</g>\n<g fill=\"#fff\" text-anchor=\"middle\" font-family=\"Verdana,'DejaVu Sans',sans-serif\" ");
  out.append("font-size=\"11\">");
  add_text(out, 0, kLabelWidth, shown_label);
  add_text(out, kLabelWidth, kValueWidth, shown_value);
  out.append("</g>\n</svg>\n");
  return out;
}

std::string render_box_badge(const WebBox &box) {
  const std::string label = box.description.empty() ? "(no description)" : box.description;
  return render_badge(label, badge_value(box.reporting, box.uptime, box.record), box.reporting);
}

std::string render_user_badge(const UserPageData &data) {
  bool up = false;
  int64_t uptime = 0, record = 0;
  for (const WebBox &box : data.boxes) {
    if (box.reporting) uptime = std::max(uptime, box.uptime), up = true;
    record = std::max(record, box.record);
  }
  return render_badge(data.user, badge_value(up, uptime, record), up);
}

}  // namespace quintara
