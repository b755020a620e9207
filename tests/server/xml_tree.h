// A statistics document parsed with expat into a small element tree, so the
// tests check what an XML reader sees rather than the bytes we wrote.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quintara {

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;       // character data directly inside this element
  std::string deep_text;  // character data of this element and all below it, in document order
  std::vector<std::unique_ptr<XmlElement>> children;

  // Children with this name, in document order.
  std::vector<const XmlElement *> all(const std::string &child) const;
  // Text of the first child with this name, empty when there is none.
  std::string child_text(const std::string &child) const;
  // Elements with this name anywhere below this one, in document order.
  std::vector<const XmlElement *> descendants(const std::string &name) const;
  // The value of an attribute, empty when there is none.
  std::string attribute(const std::string &name) const;
};

// The root element, or none when expat rejects the document.
std::unique_ptr<XmlElement> parse_xml(const std::string &document);

}  // namespace quintara
