// Stored texts on the web: one rule for what is shown, then each format's
// escaping; a hostile text reads back through a real parser as that rule says.
#include "render/display_text.h"
#include "render/html_writer.h"
#include "render/json_documents.h"
#include "render/statistics_document.h"
#include "xml_tree.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quintara {
namespace {

constexpr const char *kFffd = "\xEF\xBF\xBD";

struct HostileText {
  const char *raw;
  std::string shown;  // what display_text gives and every parser must read back
};

const HostileText kHostileTexts[] = {
    {"plain box", "plain box"},
    {"say \"hi\" & 'bye'", "say \"hi\" & 'bye'"},
    {"<script>alert(1)</script>", "<script>alert(1)</script>"},
    {"]]><!--", "]]><!--"},
    {"tab\there\nline\rend", "tab\there\nline\rend"},
    {"bell\x07 esc\x1b[31m del\x7f", std::string("bell") + kFffd + " esc" + kFffd + "[31m del" + kFffd},
    // C1 controls, U+0080 to U+009F, as DEL before them: NEL and CSI among them.
    {"nel\xC2\x85 csi\xC2\x9B"
     "31m",
     std::string("nel") + kFffd + " csi" + kFffd + "31m"},
    {"c1 edges \xC2\x80\xC2\x9F", std::string("c1 edges ") + kFffd + kFffd},
    // Around them: '~' below DEL, and U+00A0 (no-break space) and U+00A1 above C1, stay.
    {"tilde~ nbsp\xC2\xA0 \xC2\xA1", "tilde~ nbsp\xC2\xA0 \xC2\xA1"},
    {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBA", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBA"},
    {"bad \xFF\xFE end", std::string("bad ") + kFffd + kFffd + " end"},
    {"cut \xE2\x82", std::string("cut ") + kFffd + kFffd},
    {"overlong \xC0\xAF", std::string("overlong ") + kFffd + kFffd},
    {"surrogate \xED\xA0\x80", std::string("surrogate ") + kFffd + kFffd + kFffd},
    {"nonchar \xEF\xBF\xBF", std::string("nonchar ") + kFffd},
    // Line and paragraph separators are not control characters: they stay
    // (JSON writes them as escapes).
    {"line \xE2\x80\xA8 sep \xE2\x80\xA9", "line \xE2\x80\xA8 sep \xE2\x80\xA9"},
};

TEST(DisplayText, ReplacesWhatNoParserTakes) {
  for (const HostileText &c : kHostileTexts) EXPECT_EQ(display_text(c.raw), c.shown) << c.raw;
  EXPECT_EQ(display_text(std::string("nul\0byte", 8)), std::string("nul") + kFffd + "byte");
}

TEST(HtmlText, EscapesMarkupAndQuotes) {
  EXPECT_EQ(html_text("<a href=\"x\">Tom & Jerry's</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
}

TEST(HtmlText, ReadsBackAsTheShownText) {
  for (const HostileText &c : kHostileTexts) {
    std::string document = "<p title=\"" + html_text(c.raw) + "\">" + html_text(c.raw) + "</p>";
    std::unique_ptr<XmlElement> root = parse_xml(document);
    ASSERT_TRUE(root) << document;
    EXPECT_EQ(root->text, c.shown) << c.raw;
    EXPECT_TRUE(root->children.empty()) << c.raw;
  }
}

TEST(XmlDocumentText, ReadsBackAsTheShownText) {
  for (const HostileText &c : kHostileTexts) {
    StatisticsDocumentData stats;
    stats.group_list.push_back({4, c.raw});
    WebBox box;
    box.user = c.raw, box.os = c.raw, box.description = c.raw, box.group = 4;
    stats.uptime_ranking.push_back(box);
    std::string document = render_statistics_document(stats);
    std::unique_ptr<XmlElement> root = parse_xml(document);
    ASSERT_TRUE(root) << document;
    EXPECT_EQ(root->descendants("desc").at(0)->text, c.shown) << c.raw;
    const XmlElement *listed = root->descendants("list-a").at(0);
    for (const char *field : {"user", "os", "des"}) EXPECT_EQ(listed->child_text(field), c.shown) << field << c.raw;
  }
}

TEST(JsonText, ReadsBackAsTheShownTextWithoutMarkupCharacters) {
  for (const HostileText &c : kHostileTexts) {
    std::string document = render_not_found_json(c.raw);
    EXPECT_EQ(document.find_first_of("<>&"), std::string::npos) << document;
    EXPECT_EQ(document.find("\xE2\x80\xA8"), std::string::npos) << document;
    for (unsigned char byte : document) EXPECT_TRUE(byte >= 0x20 || byte == '\n') << document;
    nlohmann::json parsed = nlohmann::json::parse(document);
    EXPECT_EQ(parsed["what"], c.shown) << c.raw;
  }
}

}  // namespace
}  // namespace quintara
