// HTML escaping and the frame of every page.
#include "render/html_writer.h"

#include "model/defaults.h"
#include "protocol/base_path.h"
#include "protocol/web_paths.h"
#include "render/statistics_document.h"
#include "render/web_stylesheet.h"

namespace quintara {

// Runs xml_text first and escapes the quotes afterwards, which keeps this order safe. Escaping the
// quotes first would turn a written &quot; into &amp;quot;. Example: `a"<b` becomes `a"&lt;b` and
// then `a&quot;&lt;b`, which fits inside a double- or a single-quoted attribute.
std::string html_text(std::string_view raw) {
  // The XML documents' escaping, and quotes for attribute values.
  std::string markup = xml_text(raw);
  std::string out;
  out.reserve(markup.size());
  // The loop works byte by byte. That is enough because UTF-8 continuation bytes are 0x80 or
  // above, so no multi-byte sequence can hold a quote byte.
  for (char c : markup) {
    if (c == '"')
      out.append("&quot;");
    else if (c == '\'')
      out.append("&#39;");
    else
      out.push_back(c);
  }
  return out;
}

// The head and header are written into out_ at once. Callers then append the body through the
// other methods, and finish closes the page, so finish must come last.
HtmlWriter::HtmlWriter(std::string_view title, std::string_view description, std::string_view base_path,
                       std::string_view feed_path, std::string_view feed_title, std::string_view search_text)
    : base_path_(base_path) {
  out_.append(
      "<!DOCTYPE html>\n<html lang=\"en\" xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
      "<meta charset=\"utf-8\"/>\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
      "<meta name=\"description\" content=\"");
  // The description is escaped by text because it lands inside the content attribute. The markup
  // call then goes on with this program's own attribute syntax.
  text(description).markup("\"/>\n<link rel=\"stylesheet\" href=\"");
  // Adding the version to the stylesheet address gives each stylesheet version an address of its
  // own.
  out_.append(html_text(under_base(base_path_, kStylesheetPath))).append("?v=").append(web_stylesheet_version());
  out_.append("\"/>\n<link rel=\"icon\" href=\"")
      .append(html_text(under_base(base_path_, kFaviconPath)))
      .append("\" sizes=\"32x32\"/>\n");
  // The defaults are empty, so pages built without a feed get no alternate link at all.
  if (!feed_path.empty()) {
    out_.append("<link rel=\"alternate\" type=\"application/atom+xml\" title=\"");
    // The feed href goes through text, so the base path and feed path are escaped like any stored
    // text.
    text(feed_title).markup("\" href=\"").text(under_base(base_path_, feed_path)).markup("\"/>\n");
  }
  out_.append("<title>");
  text(title).markup(" - Quintara uptimes</title>\n</head>\n<body>\n<header>");
  link(front_path(WebFormat::Html), "Quintara uptimes");
  // A plain GET form: the results have an address like every other page.
  out_.append("<form class=\"search\" role=\"search\" method=\"get\" action=\"")
      .append(html_text(under_base(base_path_, search_form_path())))
      .append("\"><label for=\"search-text\">Search</label><input id=\"search-text\" type=\"search\" name=\"q\" ")
      .append("maxlength=\"")
      .append(std::to_string(kMaxSearchBytes))
      .append("\" placeholder=\"user or box\" value=\"");
  // The search text is escaped into the value attribute, so a query holding quotes cannot end the
  // attribute early.
  text(search_text).markup("\"/><button type=\"submit\">Find</button></form></header>\n");
  out_.append("<main>\n");
}

HtmlWriter &HtmlWriter::markup(std::string_view trusted) {
  out_.append(trusted);
  return *this;
}

HtmlWriter &HtmlWriter::text(std::string_view stored) {
  out_.append(html_text(stored));
  return *this;
}

HtmlWriter &HtmlWriter::element(std::string_view tag, std::string_view stored, std::string_view class_name) {
  return open(tag, class_name).text(stored).close(tag);
}

HtmlWriter &HtmlWriter::open(std::string_view tag, std::string_view class_name) {
  out_.append("<").append(tag);
  if (!class_name.empty()) out_.append(" class=\"").append(class_name).append("\"");
  out_.append(">");
  return *this;
}

// The label goes through html_text because it sits in the data-label attribute.
HtmlWriter &HtmlWriter::open_cell(std::string_view label, std::string_view class_name) {
  out_.append("<td");
  if (!class_name.empty()) out_.append(" class=\"").append(class_name).append("\"");
  out_.append(" data-label=\"").append(html_text(label)).append("\">");
  return *this;
}

HtmlWriter &HtmlWriter::close(std::string_view tag) {
  out_.append("</").append(tag).append(">");
  return *this;
}

// Only `href` is put under the base path here. The link text is escaped separately by text.
HtmlWriter &HtmlWriter::link(std::string_view href, std::string_view stored) {
  out_.append("<a href=\"").append(html_text(under_base(base_path_, href))).append("\">");
  return text(stored).close("a");
}

HtmlWriter &HtmlWriter::image(std::string_view src, std::string_view alt, int width, int height) {
  out_.append("<img src=\"").append(html_text(under_base(base_path_, src))).append("\" alt=\"").append(html_text(alt));
  out_.append("\" width=\"").append(std::to_string(width)).append("\" height=\"").append(std::to_string(height));
  out_.append("\"/>");
  return *this;
}

// The buffer is moved out, so finish is called once and the writer is not used for more output
// afterwards.
std::string HtmlWriter::finish(std::string_view json_path) {
  out_.append("</main>\n<footer>Times are in UTC.");
  // The link text is the full address under the base. The href is the same address, since link
  // also adds the base to json_path.
  if (!json_path.empty()) markup(" This page as JSON: ").link(json_path, under_base(base_path_, json_path));
  out_.append("</footer>\n</body>\n</html>\n");
  return std::move(out_);
}

}  // namespace quintara
