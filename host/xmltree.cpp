// The XML tree parser on expat: elements with their character data and children.
#include "host/xmltree.h"

#include <expat.h>
#include <vector>

XMLTreeNode::~XMLTreeNode()
{
    // Take the subtree apart with an explicit stack instead of recursion.
    std::vector<std::unique_ptr<XMLTreeNode>> doomed;
    if (first)
        doomed.push_back(std::move(first));
    if (next)
        doomed.push_back(std::move(next));
    while (!doomed.empty()) {
        std::unique_ptr<XMLTreeNode> node = std::move(doomed.back());
        doomed.pop_back();
        if (node->first)
            doomed.push_back(std::move(node->first));
        if (node->next)
            doomed.push_back(std::move(node->next));
    }
}

const char *XMLTreeNode::attribute(const char *attributeName) const
{
    auto at = attributes.find(attributeName ? attributeName : "");
    return at == attributes.end() ? nullptr : at->second.c_str();
}

struct XMLTreeParser::Handlers {
    static void start(void *self, const XML_Char *name, const XML_Char **attributes)
    {
        auto *p = static_cast<XMLTreeParser *>(self);
        auto node = std::make_unique<XMLTreeNode>();
        node->elementName = name;
        for (int i = 0; attributes[i] && attributes[i + 1]; i += 2)
            node->attributes[attributes[i]] = attributes[i + 1];
        XMLTreeNode *raw = node.get();
        if (!p->open) {
            p->root = std::move(node);  // expat allows one root element only
        } else {
            raw->up = p->open;
            if (p->open->last)
                p->open->last->next = std::move(node);
            else
                p->open->first = std::move(node);
            p->open->last = raw;
        }
        p->open = raw;
    }
    static void end(void *self, const XML_Char *)
    {
        auto *p = static_cast<XMLTreeParser *>(self);
        if (p->open)
            p->open = p->open->up;
    }
    static void text(void *self, const XML_Char *data, int len)
    {
        auto *p = static_cast<XMLTreeParser *>(self);
        if (p->open)
            p->open->elementText.append(data, size_t(len));
    }
};

XMLTreeParser::XMLTreeParser(const char *encoding)
{
    XML_Parser parser = XML_ParserCreate(encoding);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Handlers::start, &Handlers::end);
    XML_SetCharacterDataHandler(parser, &Handlers::text);
    expat = parser;
}

XMLTreeParser::~XMLTreeParser()
{
    XML_ParserFree(static_cast<XML_Parser>(expat));
}

int XMLTreeParser::parse(const char *data, int len, bool isFinal)
{
    if (failed)
        return 0;
    if (finished)  // nothing may follow the last piece
        return len > 0 ? (failed = true, 0) : 1;
    finished = isFinal;
    if (XML_Parse(static_cast<XML_Parser>(expat), data, len < 0 ? 0 : len, isFinal) == XML_STATUS_ERROR) {
        failed = true;
        return 0;
    }
    return 1;
}

eString XMLTreeParser::errorString() const
{
    if (!failed)
        return eString();
    XML_Error code = XML_GetErrorCode(static_cast<XML_Parser>(expat));
    return code == XML_ERROR_NONE ? eString("data after the end of the document") : eString(XML_ErrorString(code));
}

int XMLTreeParser::errorLine() const
{
    return int(XML_GetCurrentLineNumber(static_cast<XML_Parser>(expat)));
}
