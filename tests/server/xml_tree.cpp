// expat-based element tree for the tests.
#include "xml_tree.h"

#include <expat.h>

namespace quintara {
namespace {

// root owns the whole tree, while open holds raw pointers into it: the elements whose start tag
// has been seen but not their end tag, innermost last.
struct Builder {
  std::unique_ptr<XmlElement> root;
  std::vector<XmlElement *> open;
};

void on_start(void *data, const XML_Char *name, const XML_Char **attributes) {
  auto *builder = static_cast<Builder *>(data);
  auto element = std::make_unique<XmlElement>();
  element->name = name;
  // expat passes the attributes as a flat array of name and value pointers that ends with a null
  // name, so the loop steps two at a time.
  for (const XML_Char **pair = attributes; pair[0] != nullptr; pair += 2) element->attributes[pair[0]] = pair[1];
  // The pointer is taken before the move, because element is empty once root or a parent owns the
  // node.
  XmlElement *raw = element.get();
  // The first element becomes the root; each later one goes under the innermost open element, so
  // children keep document order.
  if (builder->open.empty())
    builder->root = std::move(element);
  else
    builder->open.back()->children.push_back(std::move(element));
  builder->open.push_back(raw);
}

// expat rejects an end tag that does not match the innermost open start tag, so popping the last
// entry always closes the right element.
void on_end(void *data, const XML_Char *) { static_cast<Builder *>(data)->open.pop_back(); }

// expat may split one run of text over several calls, so both fields append. text goes only to the
// innermost element, but deep_text goes to every open one: for <a>x<b>y</b>z</a>, a.text is "xz"
// and a.deep_text is "xyz".
void on_text(void *data, const XML_Char *text, int length) {
  auto *builder = static_cast<Builder *>(data);
  if (!builder->open.empty()) builder->open.back()->text.append(text, static_cast<size_t>(length));
  for (XmlElement *element : builder->open) element->deep_text.append(text, static_cast<size_t>(length));
}

}  // namespace

std::vector<const XmlElement *> XmlElement::all(const std::string &child) const {
  std::vector<const XmlElement *> found;
  for (const auto &element : children)
    if (element->name == child) found.push_back(element.get());
  return found;
}

std::string XmlElement::child_text(const std::string &child) const {
  for (const auto &element : children)
    if (element->name == child) return element->text;
  return std::string();
}

// Depth first: a matching child comes before the matches inside it, so the result is in document
// order.
std::vector<const XmlElement *> XmlElement::descendants(const std::string &name) const {
  std::vector<const XmlElement *> found;
  for (const auto &element : children) {
    if (element->name == name) found.push_back(element.get());
    std::vector<const XmlElement *> below = element->descendants(name);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

std::string XmlElement::attribute(const std::string &name) const {
  auto found = attributes.find(name);
  return found == attributes.end() ? std::string() : found->second;
}

std::unique_ptr<XmlElement> parse_xml(const std::string &document) {
  Builder builder;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &builder);
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  // The whole document is parsed in one final call. On an error, the partial tree in builder is
  // freed on return.
  bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (!ok) return nullptr;
  return std::move(builder.root);
}

}  // namespace quintara
