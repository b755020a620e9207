// A small writer of server-rendered pages: the document frame every page
// shares, and elements whose stored texts are escaped where they are written.
#pragma once

#include <string>
#include <string_view>

namespace quintara {

// A stored text as HTML character data or attribute value: as in the XML
// documents (display_text, & < > and tab, CR, LF as references), and " '.
std::string html_text(std::string_view raw);

class HtmlWriter {
 public:
  // Opens the document: language, character set, the phone-width viewport,
  // the description search engines show, the stylesheet by its version, the
  // icon, the title and the site's header with the way home. The markup is
  // also well-formed XML, so tests read it with an XML parser. Both texts may
  // hold stored texts. Every path the page links is written under
  // `base_path` (--base-path). A page with an Atom feed names it in the head
  // (`feed_path`, a path of the site, and `feed_title`, whose it is). The
  // header holds the search form, with `search_text` in its field.
  HtmlWriter(std::string_view title, std::string_view description, std::string_view base_path,
             std::string_view feed_path = {}, std::string_view feed_title = {}, std::string_view search_text = {});

  // Markup written by this program, never a stored text.
  HtmlWriter &markup(std::string_view trusted);
  HtmlWriter &text(std::string_view stored);
  // <tag class="...">text</tag>; no class attribute when `class_name` is empty.
  HtmlWriter &element(std::string_view tag, std::string_view stored, std::string_view class_name = {});
  HtmlWriter &open(std::string_view tag, std::string_view class_name = {});
  // <td class="..." data-label="...">: the label names the column where a
  // narrow screen shows the row as a card.
  HtmlWriter &open_cell(std::string_view label, std::string_view class_name = {});
  HtmlWriter &close(std::string_view tag);
  // <a href="...">text</a>; `href` is a path of the site from web_paths.h,
  // linked under the base path.
  HtmlWriter &link(std::string_view href, std::string_view stored);
  // <img src="..." alt="..." width="..." height="..."/>; `src` is a path of
  // the site, as for link.
  HtmlWriter &image(std::string_view src, std::string_view alt, int width, int height);

  // Closes the document with the footer, which links the same data as JSON
  // (when there is a path of the site), and hands it over.
  std::string finish(std::string_view json_path);

 private:
  std::string base_path_;
  std::string out_;
};

}  // namespace quintara
