// The statistics document reader: small XML documents and the fields they give.
#include <gtest/gtest.h>

#include <string>

#include "document_reader.h"
#include "host/xmltree.h"

namespace {

// Owns every output field of one read; refs() binds the reader to these members, so whatever the
// reader writes shows up in describe(), and a Fields value filled beforehand shows what the reader
// keeps and what it adds.
struct Fields {
    eString devices, users, groups;
    std::list<grouplist> group;
    std::list<valuelist> uptime, record;
    documentFields refs() { return {devices, users, groups, group, uptime, record}; }
};

// Brackets around the text fields make empty values and leading or trailing blanks visible in the
// expected strings.
std::string describe(const valuelist &v)
{
    return std::to_string(v.nr) + " [" + v.user + "] " + std::to_string(v.uptime) + " " + std::to_string(v.record) +
           " [" + v.os + "] [" + v.des + "] " + std::to_string(v.group);
}

// One line per field that holds something: totals, then g, a and b records.
std::string describe(const Fields &f)
{
    // The totals line is always written, so a read that fills nothing still gives "totals [] []
    // []\n".
    std::string text = "totals [" + f.devices + "] [" + f.users + "] [" + f.groups + "]\n";
    for (const grouplist &g : f.group)
        text += "g " + std::to_string(g.id) + " [" + g.desc + "]\n";
    for (const valuelist &v : f.uptime)
        text += "a " + describe(v) + "\n";
    for (const valuelist &v : f.record)
        text += "b " + describe(v) + "\n";
    return text;
}

// Parses xml in pieces of pieceSize bytes (0: whole) and reads it in mode.
std::string read(const std::string &xml, int mode, size_t pieceSize = 0, Fields fields = Fields())
{
    // Every piece and the closing call with no bytes and true are expected to return 1; the cases
    // only use documents that parse completely.
    XMLTreeParser parser("UTF-8");
    // With pieceSize 0 the step is the whole length and the loop runs once; with 10 bytes and
    // pieceSize 3 the pieces are 3, 3, 3 and 1.
    size_t step = pieceSize ? pieceSize : xml.size();
    for (size_t at = 0; at < xml.size(); at += step)
        EXPECT_EQ(parser.parse(xml.data() + at, int(std::min(step, xml.size() - at)), false), 1);
    EXPECT_EQ(parser.parse("", 0, true), 1) << xml;
    // The reader gets the finished tree's root, so how the bytes were cut must not change the
    // fields it fills.
    readStatisticsDocument(parser.rootNode(), mode, fields.refs());
    return describe(fields);
}

struct DocumentCase {
    const char *name;
    const char *xml;
    int mode;
    const char *expected;
};

// Mode 0 also reads the list-g groups, and modes 1 and 2 skip them. Each list kind numbers its
// entries on its own: list-a gives ann 1 and cid 2 although a list-b sits between them. Numbers
// skip leading blanks, take one sign and stop at the first non-digit, so "  42abc" is 42, "abc"
// and "- 5" are 0, and values past the int range are clamped, 99999999999 becoming 2147483647.
const DocumentCase cases[] = {
    {"interleaved lists count their own elements",
     "<xml><list-a><user>ann</user></list-a><list-b><user>bob</user></list-b>"
     "<db><devices>9</devices><users>7</users><groups>2</groups>"
     "<list-g><id>3</id><desc>Sat</desc></list-g><list-g><id>0</id><desc>All</desc></list-g></db>"
     "<list-a><user>cid</user></list-a></xml>",
     0,
     "totals [9] [7] [2]\ng 3 [Sat]\ng 0 [All]\n"
     "a 1 [ann] 0 0 [] [] 0\na 2 [cid] 0 0 [] [] 0\nb 1 [bob] 0 0 [] [] 0\n"},
    {"groups only in mode 0", "<r><db><users>4</users><list-g><id>3</id><desc>Sat</desc></list-g></db></r>", 1,
     "totals [] [4] []\n"},
    {"groups only in mode 0, user request", "<r><db><list-g><id>3</id></list-g></db></r>", 2, "totals [] [] []\n"},
    {"a full ranking entry",
     "<r><list-a><user>ann</user><uptime>90061</uptime><record>31557600</record><os>Linux-2.6</os>"
     "<des>living room</des><group>3</group><extra>x</extra></list-a></r>",
     0, "totals [] [] []\na 1 [ann] 90061 31557600 [Linux-2.6] [living room] 3\n"},
    {"misplaced elements are skipped with their content",
     "<r><list-g><id>1</id></list-g><devices>5</devices><user>u</user>"
     "<db><list-a><user>inner</user></list-a><db><devices>6</devices></db></db>"
     "<list-a><list-a><user>nested</user></list-a><id>4</id></list-a>"
     "<other><list-b><user>deep</user></list-b></other></r>",
     0, "totals [] [] []\na 1 [] 0 0 [] [] 0\n"},
    {"attributes are never read",
     "<r><db><devices count=\"5\"/><list-g id=\"2\" desc=\"x\"/></db><list-a user=\"ann\" uptime=\"60\"/></r>", 0,
     "totals [] [] []\ng 0 []\na 1 [] 0 0 [] [] 0\n"},
    {"later children override earlier ones",
     "<r><db><devices>1</devices><devices>2</devices><list-g><id>1</id><desc>a</desc><id>5</id><desc>b</desc>"
     "</list-g></db><list-b><user>x</user><user>y</user><group>1</group><group>2</group></list-b></r>",
     0, "totals [2] [] []\ng 5 [b]\nb 1 [y] 0 0 [] [] 2\n"},
    {"numbers: blanks, letters, signs, overflow",
     "<r><list-a><uptime>  42abc</uptime><record>abc</record><group>-17</group></list-a>"
     "<list-a><uptime>+8</uptime><record>99999999999</record><group>-99999999999</group></list-a>"
     "<list-a><uptime>\n\t12</uptime><record>2147483648</record><group>- 5</group></list-a>"
     "<list-a><uptime></uptime><record>-2147483648</record><group>2147483647</group></list-a></r>",
     0,
     "totals [] [] []\na 1 [] 42 0 [] [] -17\na 2 [] 8 2147483647 [] [] -2147483648\n"
     "a 3 [] 12 2147483647 [] [] 0\na 4 [] 0 -2147483648 [] [] 2147483647\n"},
    {"texts are taken unchanged", "<r><list-a><user>  J\xc3\xbcrgen &amp; Co </user><os/><des>a\nb</des></list-a></r>",
     0, "totals [] [] []\na 1 [  J\xc3\xbcrgen & Co ] 0 0 [] [a\nb] 0\n"},
    {"group ids as decimal text", "<r><db><list-g><desc>no id</desc></list-g><list-g><id> -3x</id></list-g></db></r>",
     0, "totals [] [] []\ng 0 [no id]\ng -3 []\n"},
};

}  // namespace

// SCOPED_TRACE puts the case name on any failure, so one failing case does not hide which document
// it was.
TEST(DocumentReader, ReadsEveryCase)
{
    for (const DocumentCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.xml, c.mode), c.expected);
    }
}

// Pieces of one byte split every tag, the "&amp;" entity and the two-byte UTF-8 letter, so the
// reader has to get the same result from a tree fed in any cut.
TEST(DocumentReader, SameResultWhateverPiecesTheBodyArrivesIn)
{
    for (const DocumentCase &c : cases)
        for (size_t piece : {1, 2, 3, 7}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(read(c.xml, c.mode, piece), c.expected);
        }
}

// Groups and entries are added after what the fields already hold, users is replaced by 51, and
// devices and groups keep 100 and 5 because the document has none. The new entry is numbered 1
// again, so numbering starts over with each read and does not continue the earlier list.
TEST(DocumentReader, AppendsAndKeepsTotalsTheDocumentLacks)
{
    Fields earlier;
    earlier.devices = "100";
    earlier.users = "50";
    earlier.groups = "5";
    earlier.group.push_back({3, "Sat"});
    earlier.uptime.push_back({1, "old", 1, 2, "", "", 0});
    EXPECT_EQ(read("<r><db><users>51</users></db><list-a><user>new</user></list-a></r>", 0, 0, earlier),
              "totals [100] [51] [5]\ng 3 [Sat]\na 1 [old] 1 2 [] [] 0\na 1 [new] 0 0 [] [] 0\n");
}

// A null root leaves every field as it was, here empty.
TEST(DocumentReader, NoRootReadsNothing)
{
    Fields fields;
    readStatisticsDocument(nullptr, 0, fields.refs());
    EXPECT_EQ(describe(fields), "totals [] [] []\n");
}
