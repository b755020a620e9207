// The XML tree parser on expat: elements with their character data and children,
// taken from a few large blocks instead of one allocation per element.
#include "host/xmltree.h"

#include <algorithm>
#include <cstring>
#include <expat.h>
#include <memory_resource>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {
// The first block holds a small document whole; later blocks grow with the tree.
const size_t firstBlockBytes = 16 * 1024;
}  // namespace

const eString &XMLTreeNode::nothing()
{
    static const eString empty;
    return empty;
}

// Nodes, texts and element names live in the blocks of one monotonic resource
// and are released together. Nodes hold only pointers; the texts and names hold
// memory of their own and are destroyed first.
struct XMLTreeParser::Storage {
    // An element name, stored once, and the name that followed it last time:
    // documents repeat the same order of elements, so that guess mostly holds
    // and spares the table.
    struct Name {
        eString text;
        const Name *follower = nullptr;
    };

    std::pmr::monotonic_buffer_resource blocks{firstBlockBytes};
    // Each element name once; the key views the stored name's own characters.
    std::unordered_map<std::string_view, Name *> names;
    Name *previous = nullptr;  // the name of the element started last
    // The last child so far of each element not yet closed, innermost last.
    std::vector<XMLTreeNode *> lastChild;

    template <class T, class... Args>
    T *make(Args &&...args)
    {
        return new (blocks.allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

    // The stored name; null when it is new and limit names are stored already.
    const eString *intern(const char *name, size_t limit)
    {
        if (previous && previous->follower && std::strcmp(previous->follower->text.c_str(), name) == 0) {
            previous = const_cast<Name *>(previous->follower);
            return &previous->text;
        }
        std::string_view key(name);
        auto at = names.find(key);
        Name *found;
        if (at != names.end()) {
            found = at->second;
        } else if (names.size() >= limit) {
            return nullptr;
        } else {
            found = make<Name>(Name{eString(name)});
            names.emplace(std::string_view(found->text), found);
        }
        if (previous)
            previous->follower = found;
        previous = found;
        return &found->text;
    }

    void release(XMLTreeNode *root)
    {
        // Every node once, in document order, along the tree's own links.
        for (XMLTreeNode *node = root; node;) {
            if (node->elementText)
                node->elementText->~eString();
            if (node->first) {
                node = node->first;
                continue;
            }
            while (node && !node->next)
                node = node->up;
            if (node)
                node = node->next;
        }
        for (auto &entry : names)
            entry.second->~Name();
        names.clear();
    }
};

struct XMLTreeParser::Handlers {
    static void start(void *self, const XML_Char *name, const XML_Char **attributes)
    {
        auto *p = static_cast<XMLTreeParser *>(self);
        if (p->refusal != notRefused)
            return;
        // The element and each of its attributes count once: the attributes are
        // not kept, but expat keeps each new attribute name for good.
        long long items = 1;
        for (int i = 0; attributes[i]; i += 2)
            ++items;
        if (items > p->limit - p->count) {
            p->refuse(tooManyElements);
            return;
        }
        Storage &storage = *p->storage;
        if (storage.lastChild.size() >= size_t(p->maxDepth)) {
            p->refuse(tooDeep);
            return;
        }
        // Each new name costs a table entry here and another in expat.
        const eString *elementName = storage.intern(name, size_t(p->maxNames));
        if (!elementName) {
            p->refuse(tooManyNames);
            return;
        }
        p->count += int(items);
        auto *node = storage.make<XMLTreeNode>();
        node->elementName = elementName;
        if (!p->open) {
            p->root = node;  // expat allows one root element only
        } else {
            node->up = p->open;
            XMLTreeNode *&last = storage.lastChild.back();
            if (last)
                last->next = node;
            else
                p->open->first = node;
            last = node;
        }
        storage.lastChild.push_back(nullptr);
        p->open = node;
    }
    static void end(void *self, const XML_Char *)
    {
        auto *p = static_cast<XMLTreeParser *>(self);
        if (p->refusal != notRefused || !p->open)
            return;
        p->open = p->open->up;
        p->storage->lastChild.pop_back();
    }
    static void text(void *self, const XML_Char *data, int len)
    {
        auto *p = static_cast<XMLTreeParser *>(self);
        if (p->refusal != notRefused || !p->open)
            return;
        XMLTreeNode *node = p->open;
        if (node->elementText)
            node->elementText->append(data, size_t(len));
        else
            node->elementText = p->storage->make<eString>(data, size_t(len));
    }
    // A document that declares entities is refused: their expansion could turn a
    // small body into a text of hundreds of megabytes, and no document the host
    // reads needs one. Without declarations, the texts are never longer than the body.
    static void entityDeclared(void *self, const XML_Char *, int, const XML_Char *, int, const XML_Char *,
                               const XML_Char *, const XML_Char *, const XML_Char *)
    {
        static_cast<XMLTreeParser *>(self)->refuse(entityDeclaration);
    }
    // Refused too: declared defaults would give every element of a name
    // attributes that the document's tags do not show.
    static void attributeListDeclared(void *self, const XML_Char *, const XML_Char *, const XML_Char *,
                                      const XML_Char *, int)
    {
        static_cast<XMLTreeParser *>(self)->refuse(attributeListDeclaration);
    }
};

void XMLTreeParser::refuse(Refusal why)
{
    if (refusal == notRefused) {
        refusal = why;
        XML_StopParser(static_cast<XML_Parser>(expat), XML_FALSE);
    }
}

XMLTreeParser::XMLTreeParser(const char *encoding) : storage(std::make_unique<Storage>())
{
    XML_Parser parser = XML_ParserCreate(encoding);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Handlers::start, &Handlers::end);
    XML_SetCharacterDataHandler(parser, &Handlers::text);
    XML_SetEntityDeclHandler(parser, &Handlers::entityDeclared);
    XML_SetAttlistDeclHandler(parser, &Handlers::attributeListDeclared);
    expat = parser;
}

XMLTreeParser::~XMLTreeParser()
{
    XML_ParserFree(static_cast<XML_Parser>(expat));
    storage->release(root);
}

void XMLTreeParser::setElementLimit(int elements)
{
    limit = std::max(elements, 1);
}

void XMLTreeParser::setNameLimit(int names)
{
    maxNames = std::max(names, 1);
}

void XMLTreeParser::setDepthLimit(int elements)
{
    maxDepth = std::max(elements, 1);
}

int XMLTreeParser::nameCount() const
{
    return int(storage->names.size());
}

void XMLTreeParser::setMarkupLimit(int bytes)
{
    maxMarkupBytes = std::max(bytes, 1);
}

int XMLTreeParser::parse(const char *data, int len, bool isFinal)
{
    if (failed)
        return 0;
    if (finished)  // nothing may follow the last piece
        return len > 0 ? (failed = true, 0) : 1;
    finished = isFinal;
    auto *parser = static_cast<XML_Parser>(expat);
    len = std::max(len, 0);
    // expat holds back the start of a token it has not seen the end of. The
    // piece is handed over in parts that never let that held part reach the
    // markup limit unnoticed: a tag that long is refused before its end
    // arrives, so expat never takes it apart.
    int at = 0;
    do {
        long long held = fed - XML_GetCurrentByteIndex(parser);
        int part = int(std::min<long long>(len - at, std::max<long long>(maxMarkupBytes - held, 1)));
        bool last = isFinal && at + part == len;
        if (XML_Parse(parser, data + at, part, last) == XML_STATUS_ERROR) {
            failed = true;
            return 0;
        }
        fed += part;
        at += part;
        if (!last && fed - XML_GetCurrentByteIndex(parser) >= maxMarkupBytes) {
            refusal = markupTooLong;
            failed = true;
            return 0;
        }
    } while (at < len);
    return 1;
}

eString XMLTreeParser::errorString() const
{
    if (!failed)
        return eString();
    if (refusal == tooManyElements)
        return "the document has more than " + std::to_string(limit) + " elements and attributes";
    if (refusal == tooManyNames)
        return "the document has more than " + std::to_string(maxNames) + " different element names";
    if (refusal == tooDeep)
        return "the document nests elements more than " + std::to_string(maxDepth) + " deep";
    if (refusal == markupTooLong)
        return "the document has a tag or other markup of more than " + std::to_string(maxMarkupBytes) + " bytes";
    if (refusal == entityDeclaration)
        return "the document declares an entity";
    if (refusal == attributeListDeclaration)
        return "the document declares an attribute list";
    XML_Error code = XML_GetErrorCode(static_cast<XML_Parser>(expat));
    return code == XML_ERROR_NONE ? eString("data after the end of the document") : eString(XML_ErrorString(code));
}

int XMLTreeParser::errorLine() const
{
    return int(XML_GetCurrentLineNumber(static_cast<XML_Parser>(expat)));
}
