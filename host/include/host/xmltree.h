// An XML document parsed with expat into a tree of elements: name, character
// data, first child and next sibling. Attributes are not kept (no reader of
// the host's documents needs one); they only count against the parser's limit.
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

private:
    friend class XMLTreeParser;
    static const eString &nothing();
    const eString *elementName = nullptr;  // shared by all elements of this name
    eString *elementText = nullptr;        // null until character data arrives
    XMLTreeNode *first = nullptr;
    XMLTreeNode *next = nullptr;
    XMLTreeNode *up = nullptr;
};

class XMLTreeParser {
public:
    // Most elements a tree takes unless told otherwise, each attribute counted
    // as one more: far beyond any document the host is asked to read, and a
    // bound on the memory a hostile one can take (expat keeps every distinct
    // attribute name it meets until the parser goes).
    static constexpr int defaultElementLimit = 262144;  // elements and attributes
    // Most different element names unless told otherwise: each one is kept
    // once, by expat too, and costs far more than an element of a name seen before.
    static constexpr int defaultNameLimit = 4096;  // names
    // Most elements open at once unless told otherwise: expat keeps a tag
    // record for each, several times what its element costs here.
    static constexpr int defaultDepthLimit = 1024;  // elements
    // Longest piece of markup (a tag with its attributes, a comment, a
    // declaration) unless told otherwise. expat takes a tag apart only once it
    // has all of it, so a tag of a million attributes would fill its tables
    // before anything here could count them.
    static constexpr int defaultMarkupLimit = 64 * 1024;  // bytes

    // encoding: the document's encoding, overriding its declaration ("UTF-8"), or null.
    explicit XMLTreeParser(const char *encoding = nullptr);
    ~XMLTreeParser();
    XMLTreeParser(const XMLTreeParser &) = delete;
    XMLTreeParser &operator=(const XMLTreeParser &) = delete;

    // Feeds a piece of the document; isFinal marks the last piece. Returns 1, or 0
    // when the document is not well-formed, goes over one of the limits or
    // declares an entity or an attribute list (and every later call returns 0).
    int parse(const char *data, int len, bool isFinal);
    bool hasError() const { return failed; }
    eString errorString() const;
    int errorLine() const;

    // The most elements the tree takes, with their attributes (at least 1); the
    // element or attribute beyond it fails the parse.
    void setElementLimit(int elements);
    int elementLimit() const { return limit; }
    int elementCount() const { return count; }  // elements and attributes so far
    // The most different element names the tree takes (at least 1); an element
    // of one name more fails the parse.
    void setNameLimit(int names);
    int nameLimit() const { return maxNames; }
    int nameCount() const;
    // The most elements open at once (at least 1); an element nested one deeper
    // fails the parse.
    void setDepthLimit(int elements);
    int depthLimit() const { return maxDepth; }
    // The longest piece of markup taken, in bytes (at least 1); the parse fails
    // as soon as an unfinished one holds this many bytes.
    void setMarkupLimit(int bytes);
    int markupLimit() const { return maxMarkupBytes; }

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
    int maxNames = defaultNameLimit;
    int maxDepth = defaultDepthLimit;
    int maxMarkupBytes = defaultMarkupLimit;
    long long fed = 0;  // bytes handed to expat so far
    bool failed = false;
    bool finished = false;
    enum Refusal {
        notRefused,
        tooManyElements,
        tooManyNames,
        tooDeep,
        markupTooLong,
        entityDeclaration,
        attributeListDeclaration
    };
    Refusal refusal = notRefused;  // why the parser stopped a well-formed document
    void refuse(Refusal why);
};
