// The XML tree: names, texts, children and siblings, fed whole or in small pieces.
#include <gtest/gtest.h>

#include "host/xmltree.h"

namespace {

// The tree as text: name[text](children...) for each element in document order.
std::string shape(const XMLTreeNode *node)
{
    std::string out;
    for (; node; node = node->nextSibling()) {
        out += node->name() + "[" + node->text() + "]";
        if (node->firstChild())
            out += "(" + shape(node->firstChild()) + ")";
    }
    return out;
}

const char document[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<uptime><db><devices>12</devices><users/><list-g><id>3</id><desc>B&amp;B \xc3\xa4</desc></list-g></db>"
    "<list-a a=\"1\"><user>x</user><uptime> 42s</uptime></list-a></uptime>";
const char expected[] =
    "uptime[](db[](devices[12]users[]list-g[](id[3]desc[B&B \xc3\xa4]))list-a[](user[x]uptime[ 42s]))";

TEST(XMLTree, BuildsElementsWithTextsAndChildren)
{
    XMLTreeParser parser("UTF-8");
    EXPECT_EQ(parser.rootNode(), nullptr);
    ASSERT_EQ(parser.parse(document, int(sizeof document - 1), true), 1);
    EXPECT_EQ(shape(parser.rootNode()), expected);
    EXPECT_STREQ(parser.rootNode()->firstChild()->nextSibling()->attribute("a"), "1");
}

TEST(XMLTree, PiecesOfAnySizeGiveTheSameTree)
{
    std::string text = document;
    for (size_t piece = 1; piece <= 7; ++piece) {
        XMLTreeParser parser("UTF-8");
        for (size_t at = 0; at < text.size(); at += piece)
            ASSERT_EQ(parser.parse(text.data() + at, int(std::min(piece, text.size() - at)), false), 1);
        ASSERT_EQ(parser.parse(nullptr, 0, true), 1);
        EXPECT_EQ(shape(parser.rootNode()), expected) << "pieces of " << piece;
    }
}

TEST(XMLTree, RejectsWhatIsNotWellFormed)
{
    const char *const bad[] = {
        "<a><b></a>",      // crossed tags
        "not xml at all",  //
        "<a></a><b></b>",  // two roots
        "<a>&nope;</a>",   // unknown entity
        "<a>",             // unfinished at the end
        "",                // nothing
    };
    for (const char *text : bad) {
        XMLTreeParser parser("UTF-8");
        int ok = parser.parse(text, int(strlen(text)), false);
        ok = ok && parser.parse(nullptr, 0, true);
        EXPECT_EQ(ok, 0) << text;
        EXPECT_TRUE(parser.hasError()) << text;
        EXPECT_FALSE(parser.errorString().empty()) << text;
    }
}

TEST(XMLTree, LongSiblingListsAreReleasedSafely)
{
    std::string text = "<r>";
    for (int i = 0; i < 200000; ++i)
        text += "<e/>";
    text += "</r>";
    auto parser = std::make_unique<XMLTreeParser>("UTF-8");
    ASSERT_EQ(parser->parse(text.data(), int(text.size()), true), 1);
    parser.reset();  // would overflow the stack if released recursively
}

}  // namespace
