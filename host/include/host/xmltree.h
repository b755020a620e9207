// An XML document parsed with expat into a tree of elements: name, character
// data, first child and next sibling. Attributes are kept but rarely needed.
// The parser owns every node: they live in its blocks and go with it.
#pragma once

#include <memory>

#include "host/estring.h"

class XMLTreeNode {
public:
    XMLTreeNode() = default;
    XMLTreeNode(const XMLTreeNode &) = delete;
    XMLTreeNode &operator=(const XMLTreeNode &) = delete;
    const eString &name() const { return elementName ? *elementName : nothing(); }
    // The element's own character data, joined; empty when it has none.
    const eString &text() const { return elementText ? *elementText : nothing(); }
    XMLTreeNode *firstChild() const { return first; }
    XMLTreeNode *nextSibling() const { return next; }
    XMLTreeNode *parent() const { return up; }
    // The attribute's value, or null.
    const char *attribute(const char *attributeName) const;

private:
    friend class XMLTreeParser;
    struct Attributes;
    static const eString &nothing();
    const eString *elementName = nullptr;  // shared by all elements of this name
    eString *elementText = nullptr;        // null until character data arrives
    Attributes *attributes = nullptr;      // null for an element without any
    XMLTreeNode *first = nullptr;
    XMLTreeNode *next = nullptr;
    XMLTreeNode *up = nullptr;
};

class XMLTreeParser {
public:
    // Most elements a tree takes unless told otherwise: far beyond any document
    // the host is asked to read, and a bound on the memory a hostile one can take.
    static constexpr int defaultElementLimit = 262144;  // elements

    // encoding: the document's encoding, overriding its declaration ("UTF-8"), or null.
    explicit XMLTreeParser(const char *encoding = nullptr);
    ~XMLTreeParser();
    XMLTreeParser(const XMLTreeParser &) = delete;
    XMLTreeParser &operator=(const XMLTreeParser &) = delete;

    // Feeds a piece of the document; isFinal marks the last piece. Returns 1, or 0
    // when the document is not well-formed, has more elements than the limit or
    // declares an entity (and every later call returns 0).
    int parse(const char *data, int len, bool isFinal);
    bool hasError() const { return failed; }
    eString errorString() const;
    int errorLine() const;

    // The most elements the tree takes (at least 1); the element beyond it fails the parse.
    void setElementLimit(int elements);
    int elementLimit() const { return limit; }
    int elementCount() const { return count; }

    // The document's root element; null until its start tag was read.
    XMLTreeNode *rootNode() const { return root; }

private:
    struct Handlers;
    struct Storage;
    void *expat;  // XML_Parser
    std::unique_ptr<Storage> storage;
    XMLTreeNode *root = nullptr;
    XMLTreeNode *open = nullptr;  // innermost element not yet closed
    int limit = defaultElementLimit;
    int count = 0;
    bool failed = false;
    bool finished = false;
    enum Refusal { notRefused, tooManyElements, entityDeclaration };
    Refusal refusal = notRefused;  // why the parser stopped a well-formed document
    void refuse(Refusal why);
};
