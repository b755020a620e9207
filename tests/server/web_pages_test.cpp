// The pages, read back with an XML parser (they are well-formed on purpose):
// what each table holds, where each link goes, and hostile stored texts
// shown as text and never as markup.
#include "render/web_pages.h"
#include "render/display_text.h"
#include "render/web_stylesheet.h"
#include "xml_tree.h"

#include <gtest/gtest.h>

namespace quintara {
namespace {

// A fixed clock, so the report times the pages print never change between runs; every time in
// these tests is an offset from it.
constexpr int64_t kNow = 1700000000;
constexpr int64_t kDay = 86400;
// Markup, double and single quotes, an ampersand, a control byte and a 0xFF byte: a text that
// would break the page if it were written out raw.
const std::string kHostile = "<script>alert(\"x\")</script> & 'q' \x01\xFF";
// "Linux-2.6.9" as the pages show it: a line does not break at its hyphen.
const std::string kShownSystem =
    "Linux\xE2\x80\x91"
    "2.6.9";

// Every box made here is in group 3, first seen thirty days and last seen one minute before kNow,
// and reporting; tests change single fields after the call.
WebBox box(const std::string &id, const std::string &user, int64_t uptime, int64_t record) {
  WebBox b;
  b.id = id;
  b.user = user;
  b.group = 3;
  b.uptime = uptime;
  b.record = record;
  b.os = "Linux-2.6.9";
  b.description = "box " + id;
  b.first_seen = kNow - 30 * kDay;
  b.last_seen = kNow - 60;
  b.reporting = true;
  return b;
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions returning
// void; a parse failure prints the page, and each caller then ASSERTs on the pointer to stop
// before dereferencing it.
std::unique_ptr<XmlElement> parsed(const std::string &page) {
  std::unique_ptr<XmlElement> root = parse_xml(page);
  EXPECT_TRUE(root) << page;
  return root;
}

// The texts of a table's body cells, row by row.
std::vector<std::vector<std::string>> rows_of(const XmlElement &table) {
  std::vector<std::vector<std::string>> rows;
  // Only the first tbody and only td cells are read, so header cells are skipped, and deep_text
  // takes in the text of links nested in a cell.
  for (const XmlElement *row : table.descendants("tbody")[0]->all("tr")) {
    rows.emplace_back();
    for (const XmlElement *cell : row->all("td")) rows.back().push_back(cell->deep_text);
  }
  return rows;
}

// Links come back in document order, which is why the tests can compare whole vectors in row and
// column order.
std::vector<std::string> hrefs_of(const XmlElement &element) {
  std::vector<std::string> hrefs;
  for (const XmlElement *link : element.descendants("a")) hrefs.push_back(link->attribute("href"));
  return hrefs;
}

// Every page: the stylesheet by its version, the icon, a title and a
// description, the way home, its JSON linked, and no column without a name.
void expect_frame(const XmlElement &html, const std::string &title, const std::string &description,
                  const std::string &json) {
  const XmlElement &head = *html.all("head")[0];
  EXPECT_EQ(head.all("link")[0]->attribute("href"), "/style.css?v=" + web_stylesheet_version());
  EXPECT_EQ(head.all("link")[1]->attribute("rel"), "icon");
  EXPECT_EQ(head.all("link")[1]->attribute("href"), "/favicon.ico");
  EXPECT_EQ(head.child_text("title"), title + " - Quintara uptimes");
  // meta[0] is not checked here; the viewport and description are expected at positions 1 and 2,
  // so a new meta placed ahead of them shifts these indices.
  EXPECT_EQ(head.descendants("meta")[1]->attribute("name"), "viewport");
  EXPECT_EQ(head.descendants("meta")[2]->attribute("name"), "description");
  EXPECT_EQ(head.descendants("meta")[2]->attribute("content"), description);
  for (const XmlElement *th : html.descendants("th")) EXPECT_NE(th->deep_text, "");
  EXPECT_EQ(hrefs_of(*html.descendants("header")[0]), std::vector<std::string>{"/"});
  std::vector<std::string> footer = hrefs_of(*html.descendants("footer")[0]);
  // An empty json argument means the page has no JSON form, and its footer then holds no links at
  // all.
  EXPECT_EQ(footer, json.empty() ? std::vector<std::string>{} : std::vector<std::string>{json});
  EXPECT_TRUE(html.descendants("script").empty());
}

TEST(WebPages, FrontPageHasTotalsAndEachGroupWithItsLeaders) {
  FrontPageData data;
  // These totals are not computed from group_list: the page prints them exactly as given, and the
  // meta description repeats them.
  data.devices = 36, data.users = 30, data.groups = 2;
  GroupSummary fans{
      {1, "Satellite fans"}, 20, box("k1", "anna", 9 * kDay, 40 * kDay), box("k2", "fox/wren", kDay, 50 * kDay)};
  // A group with no boxes has no leader or record holder, and both of those cells show the same
  // placeholder text.
  GroupSummary empty{{2, "Quiet"}, 0, std::nullopt, std::nullopt};
  data.group_list = {fans, empty};
  auto html = parsed(render_front_page(data, ""));
  ASSERT_TRUE(html);
  expect_frame(*html, "Uptime rankings",
               "Uptime rankings of 36 boxes of 30 users in 2 groups: the longest uptime now and the record of each "
               "group.",
               "/api/v1/summary");
  EXPECT_EQ(html->descendants("h1")[0]->text, "Uptime rankings");

  std::vector<std::string> totals;
  for (const XmlElement *item : html->descendants("li")) totals.push_back(item->deep_text);
  EXPECT_EQ(totals, (std::vector<std::string>{"36 boxes", "30 users", "2 groups"}));

  const XmlElement &table = *html->descendants("table")[0];
  std::vector<std::string> headers;
  for (const XmlElement *th : table.descendants("th")) headers.push_back(th->text);
  EXPECT_EQ(headers, (std::vector<std::string>{"Group", "Boxes", "Longest uptime now", "Record"}));
  EXPECT_EQ(rows_of(table), (std::vector<std::vector<std::string>>{
                                {"Satellite fans (1)", "20", "9d 00h 00m by anna", "50d 00h 00m by fox/wren"},
                                {"Quiet (2)", "0", "\xE2\x80\x94", "\xE2\x80\x94"}}));
  // Each group row gives its group link, then box and user for the uptime leader, then box and
  // user for the record; the Quiet group has only its group link, and the slash in fox/wren is
  // percent-encoded.
  EXPECT_EQ(hrefs_of(table), (std::vector<std::string>{"/groups/1", "/boxes/k1", "/users/anna", "/boxes/k2",
                                                       "/users/fox%2Fwren", "/groups/2"}));
}

TEST(WebPages, GroupPageHasBothRankingsAndTheTopChoices) {
  GroupPageData data;
  data.group = {3, "Group 3"};
  data.limit = 20;
  // The two rankings sort differently: 9000 s is 2h 30m and leads on uptime, while 5000 s is 1h
  // 23m 20s and shows as 0d 01h 23m, because seconds are dropped and not rounded.
  data.uptime_ranking = {box("b", "bert", 9000, 9000), box("a", "anna", 5000, 20000)};
  data.record_ranking = {box("a", "anna", 5000, 20000), box("b", "bert", 9000, 9000), box("c", "carl", 1, 100)};
  data.record_ranking[2].description = "";
  auto html = parsed(render_group_page(data, ""));
  ASSERT_TRUE(html);
  expect_frame(*html, "Rankings of Group 3", "The top 20 boxes of Group 3 by their uptime now and by their records.",
               "/api/v1/groups/3?limit=20");
  EXPECT_EQ(html->descendants("h1")[0]->text, "Rankings of Group 3");

  // The current limit of 20 is shown in bold and not linked; limit 10 links to the bare group path
  // because 10 is the default, and the other links go up by ten to 100.
  const XmlElement &limits = *html->descendants("nav")[0];
  EXPECT_EQ(limits.descendants("strong")[0]->text, "20");
  EXPECT_EQ(hrefs_of(limits),
            (std::vector<std::string>{"/groups/3", "/groups/3?limit=30", "/groups/3?limit=40", "/groups/3?limit=50",
                                      "/groups/3?limit=60", "/groups/3?limit=70", "/groups/3?limit=80",
                                      "/groups/3?limit=90", "/groups/3?limit=100"}));

  std::vector<const XmlElement *> sections = html->descendants("section");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0]->child_text("h2"), "Uptime now");
  EXPECT_EQ(rows_of(*sections[0]),
            (std::vector<std::vector<std::string>>{{"1", "0d 02h 30m", "bert", "box b", kShownSystem},
                                                   {"2", "0d 01h 23m", "anna", "box a", kShownSystem}}));
  EXPECT_EQ(sections[1]->child_text("h2"), "Records");
  // Anna's record of 20000 s is 5h 33m 20s, so she comes first among the records although she is
  // second on uptime now.
  EXPECT_EQ(rows_of(*sections[1])[0], (std::vector<std::string>{"1", "0d 05h 33m", "anna", "box a", kShownSystem}));
  // An empty description is shown as a fixed placeholder text, so the row still has something to
  // read.
  EXPECT_EQ(rows_of(*sections[1])[2][3], "(no description)");
  // The box without a description still links to its own page.
  EXPECT_EQ(hrefs_of(*sections[1])[5], "/boxes/c");
}

TEST(WebPages, EmptyRankingsSayWhy) {
  GroupPageData data;
  data.group = {4, "Group 4"};
  // Left as default, both rankings are empty, so the page shows no table and uses each section's
  // note to say why.
  auto html = parsed(render_group_page(data, ""));
  ASSERT_TRUE(html);
  EXPECT_TRUE(html->descendants("table").empty());
  std::vector<const XmlElement *> notes;  // in the rankings' sections
  for (const XmlElement *section : html->descendants("section"))
    for (const XmlElement *note : section->descendants("p")) notes.push_back(note);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->text, "No box of this group is reporting now.");
  EXPECT_EQ(notes[1]->text, "No box has reported in this group.");
}

TEST(WebPages, UserPageListsTheBoxes) {
  UserPageData data;
  data.user = "anna";
  data.boxes = {box("k1", "anna", 3 * kDay, 10 * kDay), box("k2", "anna", 7200, 7200)};
  // A box that is not reporting shows no uptime, only its record of 7200 s, which is two hours.
  data.boxes[1].reporting = false;
  data.boxes[1].last_seen = kNow - 9 * kDay;
  data.box_count = 2;
  auto html = parsed(render_user_page(data, ""));
  ASSERT_TRUE(html);
  // The count in the description comes from box_count and not from the size of the boxes list.
  expect_frame(*html, "Boxes of anna", "The 2 boxes of anna: uptime now, record, last report and system of each.",
               "/api/v1/users/anna");
  EXPECT_EQ(html->descendants("h1")[0]->deep_text, "Boxes of anna");
  // The last report column shows last_seen: one minute before kNow for k1 and nine days before
  // kNow for k2, which is why its minute is one later than k1's.
  EXPECT_EQ(rows_of(*html->descendants("table")[0]),
            (std::vector<std::vector<std::string>>{
                {"box k1", "3", "3d 00h 00m", "10d 00h 00m", "2023-11-14 22:12", kShownSystem},
                {"box k2", "3", "\xE2\x80\x94", "0d 02h 00m", "2023-11-05 22:13", kShownSystem}}));
  // On a phone each row is a card of labelled lines: the labels are the columns' names.
  std::vector<std::string> labels;
  for (const XmlElement *cell : html->descendants("tbody")[0]->all("tr")[0]->all("td"))
    labels.push_back(cell->attribute("data-label"));
  EXPECT_EQ(labels, (std::vector<std::string>{"Box", "Group", "Uptime", "Record", "Last report", "System"}));
  // With no paging data the list fits on one page, so no pager nav is rendered.
  EXPECT_TRUE(html->descendants("nav").empty()) << "one page needs no links to others";
}

// Every paged list: the title and heading say which page of what, and the
// pager links the pages before and after, never past the ends.
TEST(WebPages, PagedListsSayWhichPageAndLinkTheirNeighbours) {
  // The user page is page 2 of 3, the box page is the last of 3 pages of 201 boots, and the user
  // list is the first of 2 pages; 201 boots make two full pages of 100 boots and a third page that
  // holds only boot 1.
  UserPageData user{"anna", {box("k1", "anna", kDay, kDay)}, 201, {2, 3}};
  BoxPageData box_page{box("k1", "anna", kDay, kDay), "Fans", {{kNow - 3 * kDay, kDay, false}}, 201, {3, 3}};
  UserListData list{{"anna", "bert"}, 102, {1, 2}};
  struct Case {
    std::string page, title, heading;
    std::vector<std::string> pager;
    std::string json;
  } cases[] = {
      {render_user_page(user, ""),
       "Boxes of anna, page 2 of 3",
       "Boxes of anna, page 2 of 3",
       {"/users/anna", "/users/anna?page=3"},
       "/api/v1/users/anna?page=2"},
      {render_box_page(box_page, ""),
       "box k1, box of anna in Fans (3), boots, page 3 of 3",
       "box k1, box of anna in Fans (3), boots, page 3 of 3",
       {"/boxes/k1?page=2"},
       "/api/v1/boxes/k1?page=3"},
      {render_user_list_page(list, ""),
       "Users, page 1 of 2",
       "Users, page 1 of 2",
       {"/users/?page=2"},
       "/api/v1/users/"},
  };
  // Each case expects one pager nav with links only to the pages that exist next to the current
  // one; the first page's link has no page parameter, as in /users/anna.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    auto html = parsed(c.page);
    ASSERT_TRUE(html);
    EXPECT_EQ(html->descendants("title")[0]->text, c.title + " - Quintara uptimes");
    EXPECT_EQ(html->descendants("h1")[0]->deep_text, c.heading);
    std::vector<const XmlElement *> navs = html->descendants("nav");
    ASSERT_EQ(navs.size(), 1u);
    EXPECT_EQ(hrefs_of(*navs[0]), c.pager);
    // The JSON link points to the same page number, and leaves out page= when that page is page 1.
    EXPECT_EQ(hrefs_of(*html->descendants("footer")[0]), std::vector<std::string>{c.json});
  }
  // The third page of boots holds the first boot.
  EXPECT_EQ(parsed(render_box_page(box_page, ""))->descendants("figcaption")[0]->text, "Boots 1 to 1 of 201.");
  EXPECT_EQ(hrefs_of(*parsed(render_user_list_page(list, ""))->descendants("ul")[0]),
            (std::vector<std::string>{"/users/anna", "/users/bert"}));
}

// The search form is in every page's header and sends its text to /search;
// the results page holds the text in it, links what it found and says when
// the bound cut a list.
TEST(WebPages, SearchFormAndResults) {
  // The query, the users found, the boxes found, then two flags; the first is true here, and only
  // the users section gets the note saying the list was cut.
  SearchData found{"ann", {"anna", "joanne"}, {box("k1", "anna", kDay, kDay)}, true, false};
  auto html = parsed(render_search_page(found, ""));
  ASSERT_TRUE(html);
  expect_frame(*html, "Search for ann", "The users and boxes whose name or description holds ann.",
               "/api/v1/search?q=ann");
  const XmlElement &form = *html->descendants("form")[0];
  EXPECT_EQ(form.attribute("action"), "/search");
  EXPECT_EQ(form.attribute("method"), "get");
  EXPECT_EQ(form.descendants("input")[0]->attribute("name"), "q");
  EXPECT_EQ(form.descendants("input")[0]->attribute("value"), "ann");
  // The label is tied to the input through its id, so it stays attached even if the layout
  // changes.
  EXPECT_EQ(form.descendants("label")[0]->attribute("for"), form.descendants("input")[0]->attribute("id"));
  std::vector<const XmlElement *> sections = html->descendants("section");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(hrefs_of(*sections[0]), (std::vector<std::string>{"/users/anna", "/users/joanne"}));
  // Each box found links to its box page, its user and its group, in that order.
  EXPECT_EQ(hrefs_of(*sections[1]), (std::vector<std::string>{"/boxes/k1", "/users/anna", "/groups/3"}));
  EXPECT_EQ(sections[0]->descendants("p").size(), 1u) << "the note that there are more users";
  EXPECT_TRUE(sections[1]->descendants("p").empty());

  auto refused = parsed(render_search_refused_page("ab", "Type at least 3 characters.", ""));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->descendants("p")[0]->text, "Type at least 3 characters.");
  EXPECT_TRUE(refused->descendants("section").empty());
  EXPECT_EQ(refused->descendants("input")[0]->attribute("value"), "ab");
  // The second argument to every renderer is a path prefix, and the form's action is built under
  // it as well.
  EXPECT_EQ(parsed(render_front_page({}, "/up"))->descendants("form")[0]->attribute("action"), "/up/search");
}

TEST(WebPages, BoxPageHasFactsPlotAndBootsNewestFirst) {
  BoxPageData data;
  data.box = box("k1", "anna", 2 * kDay, 9 * kDay);
  data.group_description = "Satellite fans";
  data.boots = {
      {kNow - 20 * kDay, 9 * kDay, false}, {kNow - 10 * kDay, 5 * kDay, false}, {kNow - 2 * kDay, 2 * kDay, true}};
  // boot_count is the total number of boots, so the three given here are the latest 3 of 7 and are
  // numbered 7, 6 and 5.
  data.boot_count = 7;
  auto html = parsed(render_box_page(data, ""));
  ASSERT_TRUE(html);
  const std::string whose = "box k1, box of anna in Satellite fans (3)";
  expect_frame(*html, whose, whose + ": its uptime, record, system and 7 boots.", "/api/v1/boxes/k1");
  EXPECT_EQ(html->descendants("h1")[0]->deep_text, whose);

  std::vector<std::string> facts;
  for (const XmlElement *term : html->descendants("dt")) facts.push_back(term->text);
  EXPECT_EQ(facts, (std::vector<std::string>{"User", "Group", "System", "Uptime", "Record", "First report",
                                             "Last report", "Boots"}));
  std::vector<std::string> values;
  for (const XmlElement *value : html->descendants("dd")) values.push_back(value->deep_text);
  EXPECT_EQ(values, (std::vector<std::string>{"anna", "Satellite fans (3)", kShownSystem, "2d 00h 00m", "9d 00h 00m",
                                              "2023-10-15 22:13", "2023-11-14 22:12", "7"}));

  std::vector<const XmlElement *> svgs = html->descendants("svg");
  ASSERT_EQ(svgs.size(), 1u);
  EXPECT_EQ(svgs[0]->child_text("title"), "Boots of " + whose);
  EXPECT_EQ(html->descendants("figcaption")[0]->text, "The latest 3 of 7 boots.");
  // The 9-day boot matches the box's record of nine days, so its row is the one marked "record".
  EXPECT_EQ(rows_of(*html->descendants("table")[0]),
            (std::vector<std::vector<std::string>>{{"7", "2023-11-12 22:13", "2d 00h 00m", "running"},
                                                   {"6", "2023-11-04 22:13", "5d 00h 00m", ""},
                                                   {"5", "2023-10-25 22:13", "9d 00h 00m", "record"}}));
}

TEST(WebPages, HostileStoredTextsAreShownAsText) {
  WebBox hostile = box(kHostile, kHostile, kDay, kDay);
  hostile.os = kHostile;
  hostile.description = kHostile;
  // display_text yields the form the pages show the text in, so the search below checks for that
  // form and not for the raw bytes.
  std::string shown = display_text(kHostile);

  FrontPageData front;
  front.group_list = {{{3, kHostile}, 1, hostile, hostile}};
  GroupPageData group{{3, kHostile}, 10, {hostile}, {hostile}};
  UserPageData user{kHostile, {hostile}, 1, {}};
  BoxPageData box_page{hostile, kHostile, {{kNow - kDay, kDay, true}}, 1, {}};
  UserListData list{{kHostile}, 1, {}};
  SearchData found{kHostile, {kHostile}, {hostile}, false, false};
  for (const std::string &page :
       {render_front_page(front, ""), render_group_page(group, ""), render_user_page(user, ""),
        render_box_page(box_page, ""), render_not_found_page(kHostile, ""), render_user_list_page(list, ""),
        render_search_page(found, "")}) {
    auto html = parsed(page);
    ASSERT_TRUE(html);
    EXPECT_TRUE(html->descendants("script").empty()) << page;
    EXPECT_NE(html->deep_text.find(shown), std::string::npos) << page;
    for (const XmlElement *link : html->descendants("a")) {
      const std::string href = link->attribute("href");
      // None of these characters may appear in a link, so every name used in a path or a query
      // must be percent-encoded.
      EXPECT_EQ(href.find_first_of("<>\"' &"), std::string::npos) << href;
    }
  }
  // The text searched for comes back in the form's field, as text.
  auto refused = parsed(render_search_refused_page(kHostile, "Type at least 3 characters.", ""));
  ASSERT_TRUE(refused);
  // The field's value attribute, once parsed, gives back the display form, not the raw bytes.
  EXPECT_EQ(refused->descendants("input")[0]->attribute("value"), shown);
}

}  // namespace
}  // namespace quintara
