// Request targets and the parameters of document requests.
#include "protocol/request_target.h"

#include <gtest/gtest.h>

namespace quintara {
namespace {

// The path and query split at the first '?', so any later '?' stays in the query. An absolute form
// loses its scheme, matched in either case, and its authority, and one with no path gets "/".
TEST(RequestTarget, SplitsOriginAndAbsoluteForms) {
  struct Case {
    const char *target, *path, *query;
  } cases[] = {
      {"/data/morvo_in.pl?bWFj+/8=", "/data/morvo_in.pl", "bWFj+/8="},
      {"http://stats.example:8080/data/morvo_in.pl?abc", "/data/morvo_in.pl", "abc"},
      {"HTTP://host/getXML.php?group=1?x", "/getXML.php", "group=1?x"},
      {"http://host", "/", ""},
      {"/getXML.php", "/getXML.php", ""},
  };
  for (const Case &c : cases) {
    RequestTarget split = split_target(c.target);
    EXPECT_EQ(split.path, c.path) << c.target;
    EXPECT_EQ(split.query, c.query) << c.target;
  }
}

// Only a '%' followed by two hex digits, in either case, decodes. '+' stays a plus, and a '%'
// without two hex digits after it stays as it is.
TEST(RequestTarget, PercentDecodingKeepsPlusAndStrayPercent) {
  EXPECT_EQ(percent_decode("a%26b%3Dc+d%20e"), "a&b=c+d e");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode("%c3%BC"), "\xC3\xBC");
}

// Values are kept between 10 and 100. Empty text, non-numeric text, trailing text, zero and
// negatives give 10. Anything above 100 gives 100, even past the range of 32-bit integers. Leading
// zeros are read as decimal, so "0000000000000000050" gives 50.
TEST(RequestTarget, ClampsTheListLength) {
  struct Case {
    const char *text;
    int limit;
  } cases[] = {{"", 10},
               {"abc", 10},
               {"20x", 10},
               {"-5", 10},
               {"0", 10},
               {"10", 10},
               {"55", 55},
               {"100", 100},
               {"101", 100},
               {"99999999999999", 100},
               {"2147483647", 100},
               {"2147483648", 100},
               {"4294967296", 100},
               {"0000000000000000050", 50},
               {"-99999999999999", 10},
               {"1e3", 10}};
  for (const Case &c : cases) EXPECT_EQ(clamp_list_length(c.text), c.limit) << c.text;
}

// Parameters may come in any order, and a non-numeric group gives none. A raw '&' inside the
// user's value stays in it, as "fox&wren=1" shows. Percent escapes decode but '+' does not, and
// the limit passes through the same clamp, so 7 becomes 10.
TEST(RequestTarget, ParsesDocumentQueries) {
  struct Case {
    const char *query;
    std::optional<int32_t> group;
    std::optional<std::string> user;
    int limit;
  } cases[] = {
      {"group=3&limit=20", 3, std::nullopt, 20},
      {"group=3", 3, std::nullopt, 10},
      {"group=x&limit=20", std::nullopt, std::nullopt, 20},
      {"limit=30&group=4", 4, std::nullopt, 30},
      {"user=joe&limit=40", std::nullopt, "joe", 40},
      {"user=fox&wren=1&limit=50", std::nullopt, "fox&wren=1", 50},
      {"user=fox%26wren&limit=50", std::nullopt, "fox&wren", 50},
      {"user=a+b%20c&limit=7", std::nullopt, "a+b c", 10},
      {"user=&limit=10", std::nullopt, "", 10},
      {"", std::nullopt, std::nullopt, 10},
  };
  for (const Case &c : cases) {
    DocumentQuery parsed = parse_document_query(c.query);
    EXPECT_EQ(parsed.group, c.group) << c.query;
    EXPECT_EQ(parsed.user, c.user) << c.query;
    EXPECT_EQ(parsed.limit, c.limit) << c.query;
  }
}

}  // namespace
}  // namespace quintara
