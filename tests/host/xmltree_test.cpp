// The XML tree: names, texts, children and siblings, fed whole or in small pieces;
// the limits that keep a hostile document from taking the box's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "host/xmltree.h"

namespace {

// The tree as text: name[text](children...) for each element in document order.
std::string shape(const XMLTreeNode *node)
{
    std::string out;
    // Siblings are walked in a loop and only children recurse, so the recursion goes as deep as
    // the tree, not as long as a sibling list.
    for (; node; node = node->nextSibling()) {
        out += node->name() + "[" + node->text() + "]";
        if (node->firstChild())
            out += "(" + shape(node->firstChild()) + ")";
    }
    return out;
}

// The desc text holds an &amp; entity and non-ASCII bytes: the entity must come out as & and the
// other bytes unchanged.
const char document[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<uptime><db><devices>12</devices><users/><list-g><id>3</id><desc>B&amp;B \xc3\xa4</desc></list-g></db>"
    "<list-a a=\"1\"><user>x</user><uptime> 42s</uptime></list-a></uptime>";
// Texts keep their whitespace, as " 42s" shows, and elements without text show empty brackets.
const char expected[] =
    "uptime[](db[](devices[12]users[]list-g[](id[3]desc[B&B \xc3\xa4]))list-a[](user[x]uptime[ 42s]))";

TEST(XMLTree, BuildsElementsWithTextsAndChildren)
{
    XMLTreeParser parser("UTF-8");
    EXPECT_EQ(parser.rootNode(), nullptr);
    // The last argument marks the final piece; parse returns 1 on success.
    ASSERT_EQ(parser.parse(document, int(sizeof document - 1), true), 1);
    EXPECT_EQ(shape(parser.rootNode()), expected);
    EXPECT_EQ(parser.elementCount(), 11) << "ten elements and one attribute";
}

TEST(XMLTree, PiecesOfAnySizeGiveTheSameTree)
{
    std::string text = document;
    // Pieces of 1 to 7 bytes split tags, the entity and the multi-byte character at every possible
    // point; the last call only reports the end.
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
        // The end is reported only if the text itself was accepted; a case such as "<a>" can be
        // refused only once the end is known.
        ok = ok && parser.parse(nullptr, 0, true);
        EXPECT_EQ(ok, 0) << text;
        EXPECT_TRUE(parser.hasError()) << text;
        EXPECT_FALSE(parser.errorString().empty()) << text;
    }
}

TEST(XMLTree, LongSiblingListsAreReleasedSafely)
{
    std::string text = "<r>";
    // 200000 empty siblings under one root.
    for (int i = 0; i < 200000; ++i)
        text += "<e/>";
    text += "</r>";
    auto parser = std::make_unique<XMLTreeParser>("UTF-8");
    ASSERT_EQ(parser->parse(text.data(), int(text.size()), true), 1);
    parser.reset();  // would overflow the stack if released recursively
}

TEST(XMLTree, DeepNestingIsBuiltAndReleasedSafely)
{
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<d>";
    text += "deepest";
    for (int i = 0; i < depth; ++i)
        text += "</d>";
    auto parser = std::make_unique<XMLTreeParser>("UTF-8");
    // The limit is set to exactly the nesting depth, the deepest that is still accepted.
    parser->setDepthLimit(depth);
    ASSERT_EQ(parser->parse(text.data(), int(text.size()), true), 1);
    const XMLTreeNode *node = parser->rootNode();
    int levels = 1;
    // Following first children down counts 100000 levels.
    for (; node->firstChild(); node = node->firstChild())
        ++levels;
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(node->text(), "deepest");
    // 99999 steps along the parent links must lead back to the root.
    for (int up = 1; up < depth; ++up)
        node = node->parent();
    EXPECT_EQ(node, parser->rootNode());
    parser.reset();  // would overflow the stack if released recursively
}

TEST(XMLTree, NamesInAChangingOrderKeepTheirElements)
{
    // Each name is stored once and guessed from the one before it: the guesses
    // here are wrong as often as right.
    const char text[] = "<r><a>1</a><b>2</b><a>3</a><c>4</c><a>5</a><b>6</b><bb>7</bb><b>8</b></r>";
    XMLTreeParser parser("UTF-8");
    ASSERT_EQ(parser.parse(text, int(sizeof text - 1), true), 1);
    EXPECT_EQ(shape(parser.rootNode()), "r[](a[1]b[2]a[3]c[4]a[5]b[6]bb[7]b[8])");
    const XMLTreeNode *first = parser.rootNode()->firstChild();
    // Both "a" elements return the same name object by address: each name is stored once.
    EXPECT_EQ(&first->name(), &first->nextSibling()->nextSibling()->name());
}

TEST(XMLTree, TheElementLimitStopsTheTree)
{
    const struct {
        int limit;
        const char *text;
        bool accepted;
    } cases[] = {{3, "<r><a/><b/></r>", true},
                 {3, "<r><a/><b/><c/></r>", false},
                 {3, "<r><a><b><c/></b></a></r>", false},
                 {3, "<r><a x=\"1\"/></r>", true},
                 {3, "<r><a x=\"1\" y=\"2\"/></r>", false},  // attributes count with the elements
                 {3, "<r x=\"1\"><a/><b/></r>", false},
                 {1, "<r>only the root</r>", true},
                 {0, "<r/>", true}};  // below 1 counts as 1
    // With limit 3, r, a and b fill the limit; a fourth element or a second attribute is refused,
    // and a limit of 0 is treated as 1.
    for (const auto &c : cases) {
        XMLTreeParser parser("UTF-8");
        parser.setElementLimit(c.limit);
        int ok = parser.parse(c.text, int(strlen(c.text)), true);
        EXPECT_EQ(ok == 1, c.accepted) << c.text;
        EXPECT_EQ(parser.hasError(), !c.accepted) << c.text;
        // Even a refused document leaves the count at the limit or below, because the parser stops
        // there instead of counting on.
        EXPECT_LE(parser.elementCount(), parser.elementLimit()) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(parser.errorString(), "the document has more than 3 elements and attributes");
            // The root was built before the limit was reached, so the tree read so far still
            // starts with r[].
            EXPECT_EQ(shape(parser.rootNode()).substr(0, 3), "r[]") << "the tree read so far stays whole";
        }
    }
}

TEST(XMLTree, TheNameAndDepthLimitsStopTheTree)
{
    const char names[] = "the document has more than 3 different element names";
    const char deep[] = "the document nests elements more than 3 deep";
    const struct {
        bool depth;  // the limit is the depth's, else the names'
        int limit;
        const char *text;
        const char *refusal;  // null: accepted
    } cases[] = {{false, 3, "<r><a/><b/><a/><b/><r/></r>", nullptr},
                 {false, 3, "<r><a/><b/><a/><c/></r>", names},
                 {false, 3, "<r><a><b><c/></b></a></r>", names},
                 {false, 1, "<r><r>the root's name again</r></r>", nullptr},
                 {false, 0, "<r/>", nullptr},  // below 1 counts as 1
                 {true, 3, "<r><a><b/></a><a><b/></a></r>", nullptr},
                 {true, 3, "<r><a><b><c/></b></a></r>", deep},
                 {true, 1, "<r>only the root</r>", nullptr},
                 {true, 0, "<r><a/></r>", "the document nests elements more than 1 deep"}};
    // The third distinct name c is refused under limit 3, repeated names are not; four levels are
    // refused under depth 3, and depth limit 0 refuses at two levels, reported as 1.
    for (const auto &c : cases) {
        XMLTreeParser parser("UTF-8");
        if (c.depth)
            parser.setDepthLimit(c.limit);
        else
            parser.setNameLimit(c.limit);
        int ok = parser.parse(c.text, int(strlen(c.text)), true);
        EXPECT_EQ(ok == 0, c.refusal != nullptr) << c.text;
        // The name count must stay within its limit in every case, including those that only set
        // the depth limit.
        EXPECT_LE(parser.nameCount(), parser.nameLimit()) << c.text;
        if (c.refusal) {
            EXPECT_EQ(parser.errorString(), c.refusal) << c.text;
        }
    }
}

TEST(XMLTree, TwentyMebibytesOfEmptyElementsStopAtTheDefaultLimit)
{
    // As a server could stream it: 20 MiB of "<e/>" in pieces of 64 KiB.
    const size_t total = 20u << 20, piece = 64u << 10;
    std::string pieceText;
    for (size_t at = 0; at < piece; at += 4)
        pieceText += "<e/>";
    XMLTreeParser parser("UTF-8");
    ASSERT_EQ(parser.parse("<r>", 3, false), 1);
    size_t fed = 0;
    int ok = 1;
    // Feeding stops at the first refused piece, and fed counts that piece too.
    for (; fed < total && ok; fed += piece)
        ok = parser.parse(pieceText.data(), int(pieceText.size()), false);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(parser.elementCount(), XMLTreeParser::defaultElementLimit);
    EXPECT_LT(fed, total / 4) << "the parser must refuse once the limit is reached, not at the end";
    // After a refusal every later call fails, the final one included.
    EXPECT_EQ(parser.parse(pieceText.data(), int(pieceText.size()), true), 0);
}

TEST(XMLTree, DocumentsThatDeclareEntitiesOrAttributeListsAreRefused)
{
    const char entity[] = "the document declares an entity";
    const char attributeList[] = "the document declares an attribute list";
    const struct {
        const char *text;
        const char *refusal;  // null: accepted
    } cases[] = {
        {"<!DOCTYPE r [<!ENTITY a \"xxxxxxxxxx\">]><r>&a;&a;</r>", entity},
        {"<!DOCTYPE r [<!ENTITY % p \"x\">]><r/>", entity},
        {"<!DOCTYPE r [<!ENTITY a SYSTEM \"file:///etc/passwd\">]><r>&a;</r>", entity},
        {"<!DOCTYPE r [<!ATTLIST r a CDATA \"x\" b CDATA \"y\">]><r/>", attributeList},
        {"<!DOCTYPE r [<!ATTLIST e a CDATA #IMPLIED>]><r/>", attributeList},
        {"<!DOCTYPE r><r>&amp;&#65;&lt;</r>", nullptr},  // predefined entities and references
        {"<r>&amp;&#x42;</r>", nullptr},
    };
    // Any ENTITY declaration, general or parameter, internal or external, is refused, as is any
    // ATTLIST, even one for an element the document lacks; a bare DOCTYPE with predefined entities
    // and character references is accepted.
    for (const auto &c : cases) {
        XMLTreeParser parser("UTF-8");
        int ok = parser.parse(c.text, int(strlen(c.text)), true);
        EXPECT_EQ(ok == 0, c.refusal != nullptr) << c.text;
        if (c.refusal) {
            EXPECT_EQ(parser.errorString(), c.refusal) << c.text;
        }
    }
}

TEST(XMLTree, MarkupLongerThanTheLimitIsRefusedInPiecesOfAnySize)
{
    const int limit = 24;
    // The start tag <a b=" is 6 bytes, the 15 x's and "/> bring it to 24; the comment is 4 + 18 +
    // 3 = 25 bytes.
    const std::string tag24 = "<a b=\"" + std::string(15, 'x') + "\"/>";  // 24 bytes
    const std::string comment25 = "<!--" + std::string(18, 'c') + "-->";  // 25 bytes
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {"<r>" + tag24 + "</r>", true},
        {"<r>" + tag24.substr(0, 6) + "y" + tag24.substr(6) + "</r>", false},  // one byte more
        {"<r>" + comment25.substr(0, 21) + comment25.substr(22) + "</r>", true},
        {"<r>" + comment25 + "</r>", false},
        {"<r>" + std::string(1000, 't') + "</r>", true},  // text is no markup, however long
        {"<r>" + std::string(100, ' ') + tag24 + std::string(100, ' ') + tag24 + "</r>", true},
    };
    for (const auto &c : cases) {
        // Pieces of 1, 5 and 23 bytes and the whole text split the 24-byte markup at different
        // points, and the result must not depend on them.
        for (size_t piece : {size_t(1), size_t(5), size_t(23), c.text.size()}) {
            SCOPED_TRACE(c.text + ", pieces of " + std::to_string(piece));
            XMLTreeParser parser("UTF-8");
            parser.setMarkupLimit(limit);
            int ok = 1;
            for (size_t at = 0; at < c.text.size() && ok; at += piece)
                ok = parser.parse(c.text.data() + at, int(std::min(piece, c.text.size() - at)), false);
            ok = ok && parser.parse(nullptr, 0, true);
            EXPECT_EQ(ok == 1, c.accepted);
            if (!c.accepted) {
                EXPECT_EQ(parser.errorString(), "the document has a tag or other markup of more than 24 bytes");
            }
        }
    }
}

TEST(XMLTree, ATagOfAQuarterMillionAttributesIsRefusedLongBeforeItsEnd)
{
    // 3.5 MB of one start tag, as a server could send it in pieces of 16 KiB:
    // refused once the default markup limit is reached, before expat holds it
    // whole and builds its tables of attribute names.
    std::string text = "<uptime";
    for (int i = 0; i < 250000; ++i)
        text += " attr" + std::to_string(i) + "=\"\"";
    text += "><db/></uptime>";
    const size_t piece = 16u << 10;
    XMLTreeParser parser("UTF-8");
    size_t fed = 0;
    int ok = 1;
    for (; fed < text.size() && ok; fed += piece)
        ok = parser.parse(text.data() + fed, int(std::min(piece, text.size() - fed)), false);
    EXPECT_EQ(ok, 0);
    // The start tag never ends before the refusal, so no root element is built.
    EXPECT_EQ(parser.rootNode(), nullptr);
    // The refusal must come within one piece after the default markup limit is passed.
    EXPECT_LE(fed, size_t(XMLTreeParser::defaultMarkupLimit) + piece);
    EXPECT_EQ(parser.errorString(), "the document has a tag or other markup of more than " +
                                        std::to_string(XMLTreeParser::defaultMarkupLimit) + " bytes");
}

}  // namespace
