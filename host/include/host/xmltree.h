// An XML document parsed with expat into a tree of elements: name, character
// data, first child and next sibling. Attributes are kept but rarely needed.
#pragma once

#include <map>
#include <memory>

#include "host/estring.h"

class XMLTreeNode {
public:
    XMLTreeNode() = default;
    ~XMLTreeNode();  // iterative, so long sibling lists cannot exhaust the stack
    XMLTreeNode(const XMLTreeNode &) = delete;
    XMLTreeNode &operator=(const XMLTreeNode &) = delete;
    const eString &name() const { return elementName; }
    // The element's own character data, joined; empty when it has none.
    const eString &text() const { return elementText; }
    XMLTreeNode *firstChild() const { return first.get(); }
    XMLTreeNode *nextSibling() const { return next.get(); }
    XMLTreeNode *parent() const { return up; }
    // The attribute's value, or null.
    const char *attribute(const char *attributeName) const;

private:
    friend class XMLTreeParser;
    eString elementName;
    eString elementText;
    std::map<eString, eString> attributes;
    std::unique_ptr<XMLTreeNode> first;
    std::unique_ptr<XMLTreeNode> next;
    XMLTreeNode *last = nullptr;  // last child, for appending
    XMLTreeNode *up = nullptr;
};

class XMLTreeParser {
public:
    // encoding: the document's encoding, overriding its declaration ("UTF-8"), or null.
    explicit XMLTreeParser(const char *encoding = nullptr);
    ~XMLTreeParser();
    XMLTreeParser(const XMLTreeParser &) = delete;
    XMLTreeParser &operator=(const XMLTreeParser &) = delete;

    // Feeds a piece of the document; isFinal marks the last piece. Returns 1, or 0
    // when the document is not well-formed (and every later call returns 0).
    int parse(const char *data, int len, bool isFinal);
    bool hasError() const { return failed; }
    eString errorString() const;
    int errorLine() const;

    // The document's root element; null until its start tag was read.
    XMLTreeNode *rootNode() const { return root.get(); }

private:
    struct Handlers;
    void *expat;  // XML_Parser
    std::unique_ptr<XMLTreeNode> root;
    XMLTreeNode *open = nullptr;  // innermost element not yet closed
    bool failed = false;
    bool finished = false;
};
