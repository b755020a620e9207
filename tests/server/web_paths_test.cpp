// The web's addresses: every link the pages build reads back as its route,
// and paths that are not the web's are not taken.
#include "protocol/web_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace quintara {
namespace {

// These strings are the site's public addresses, so the tests compare them exactly.
TEST(WebPaths, BuildsStableAddresses) {
  EXPECT_EQ(front_path(WebFormat::Html), "/");
  EXPECT_EQ(front_path(WebFormat::Json), "/api/v1/summary");
  // At the default limit of 10 the HTML group link has no query, while the JSON link always
  // carries its limit.
  EXPECT_EQ(group_path(3, 10, WebFormat::Html), "/groups/3");
  EXPECT_EQ(group_path(3, 40, WebFormat::Json), "/api/v1/groups/3?limit=40");
  // Slash, space, ampersand, question mark and hash are all percent-encoded, so a name can never
  // add a path segment, a query or a fragment.
  EXPECT_EQ(user_path("fox/wren & co?#", WebFormat::Html), "/users/fox%2Fwren%20%26%20co%3F%23");
  // Plus and percent are encoded too, and each byte of a multibyte name becomes its own uppercase
  // %XX.
  EXPECT_EQ(user_path("a+b%c\xC3\xA9", WebFormat::Json), "/api/v1/users/a%2Bb%25c%C3%A9");
  EXPECT_EQ(box_path("k3x9q2mb7w1z", WebFormat::Html), "/boxes/k3x9q2mb7w1z");
  EXPECT_EQ(box_badge_path("k3x9q2mb7w1z"), "/badges/boxes/k3x9q2mb7w1z.svg");
  EXPECT_EQ(user_badge_path("fox/wren"), "/badges/users/fox%2Fwren.svg");
  // Suffixing ".." with ".atom" gives the segment "...atom", which is a name and not a step up the
  // path, so this name can stay in the path.
  EXPECT_EQ(user_feed_path(".."), "/feeds/users/...atom");
  // Negative group numbers are allowed in feed paths, and the round-trip test below uses -7.
  EXPECT_EQ(group_feed_path(-3), "/feeds/groups/-3.atom");
}

TEST(WebPaths, LinksReadBackAsTheirRoutes) {
  for (WebFormat format : {WebFormat::Html, WebFormat::Json}) {
    // Names with percent signs, dots, a 0xFF byte, spaces and query characters must all come back
    // byte for byte from the route parser.
    for (const char *user : {"anna", "fox/wren", "a+b c", "%41", "caf\xC3\xA9", ".", "..", "...", "x\xFF", "a&b=c"}) {
      std::string link = user_path(user, format);
      RequestTarget target = split_target(link);
      std::optional<WebRoute> route = parse_web_route(target.path, target.query);
      ASSERT_TRUE(route) << link;
      EXPECT_EQ(route->resource, WebResource::User);
      EXPECT_EQ(route->format, format);
      EXPECT_EQ(route->name, user);
    }
    // A badge's and a feed's name keeps its suffix's dot apart from its own.
    for (const char *name : {"anna", "fox/wren", ".", "..", "a.svg", "b.atom", "caf\xC3\xA9"}) {
      // Names ending in ".svg" or ".atom" check that the parser takes off only the one suffix it
      // added.
      const std::pair<std::string, WebResource> links[] = {{user_badge_path(name), WebResource::UserBadge},
                                                           {user_feed_path(name), WebResource::UserFeed},
                                                           {box_badge_path(name), WebResource::BoxBadge}};
      for (const auto &[link, resource] : links) {
        std::optional<WebRoute> route = parse_web_route(link, "");
        ASSERT_TRUE(route) << link;
        EXPECT_EQ(route->resource, resource) << link;
        EXPECT_EQ(route->name, name) << link;
      }
    }
    for (int limit : {10, 20, 100}) {
      std::string path = group_path(-7, limit, format);
      size_t question = path.find('?');
      // An HTML link at limit 10 has no '?', so the query is empty in that case, and the parser
      // must then fall back to the default of 10.
      std::optional<WebRoute> route =
          parse_web_route(path.substr(0, question), question == std::string::npos ? "" : path.substr(question + 1));
      ASSERT_TRUE(route) << path;
      EXPECT_EQ(route->resource, WebResource::Group);
      EXPECT_EQ(route->group, -7);
      EXPECT_EQ(route->limit, limit);
    }
  }
}

// A browser resolves the path segments "." and ".." (and their
// percent-encoded forms) as steps up the path before it asks the server, so
// no link may end in one: the names that are those go in the query.
TEST(WebPaths, NoUserLinkEndsInAStepOfThePath) {
  // The last segment is lowercased before the comparison, so "%2E" and "%2e" count as the same
  // step.
  const std::vector<std::string> steps = {".", "..", "%2e", "%2e%2e", ".%2e", "%2e."};
  for (WebFormat format : {WebFormat::Html, WebFormat::Json})
    for (const char *user : {".", "..", "...", ".a", "%2e"}) {
      const std::string link = user_path(user, format);
      std::string path(split_target(link).path);
      std::string last = path.substr(path.rfind('/') + 1);
      for (char &c : last) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(std::count(steps.begin(), steps.end(), last), 0) << link;
    }
  EXPECT_EQ(user_path("..", WebFormat::Html), "/users/?name=..");
  EXPECT_EQ(user_path(".", WebFormat::Json), "/api/v1/users/?name=.");
  // The path keeps "..." because only "." and ".." are steps; moving it into the query would give
  // it a second address.
  EXPECT_EQ(user_path("...", WebFormat::Html), "/users/...") << "three dots are a name to a browser";
  for (const char *user : {".", ".."})
    for (const std::string &link : {user_badge_path(user), user_feed_path(user)}) {
      std::string last = link.substr(link.rfind('/') + 1);
      EXPECT_EQ(std::count(steps.begin(), steps.end(), last), 0) << link;
    }
}

TEST(WebPaths, ReadsRequests) {
  struct Case {
    const char *path, *query;
    WebResource resource;
    WebFormat format;
    int32_t group;
    const char *name;
    int limit;
  } cases[] = {
      {"/", "", WebResource::FrontPage, WebFormat::Html, 0, "", 10},
      {"/api/v1/summary", "", WebResource::FrontPage, WebFormat::Json, 0, "", 10},
      {"/style.css", "", WebResource::Stylesheet, WebFormat::Html, 0, "", 10},
      {"/style.css", "v=0123abcd", WebResource::Stylesheet, WebFormat::Html, 0, "", 10},
      {"/favicon.ico", "", WebResource::Favicon, WebFormat::Html, 0, "", 10},
      {"/groups/12", "limit=55", WebResource::Group, WebFormat::Html, 12, "", 55},
      {"/groups/12", "x=1&limit=500&y", WebResource::Group, WebFormat::Html, 12, "", 100},
      {"/api/v1/groups/12", "limit=abc", WebResource::Group, WebFormat::Json, 12, "", 10},
      {"/boxes/ab12", "", WebResource::Box, WebFormat::Html, 0, "ab12", 10},
      {"/api/v1/boxes/ab%31", "", WebResource::Box, WebFormat::Json, 0, "ab1", 10},
      {"/users/a%2Fb", "", WebResource::User, WebFormat::Html, 0, "a/b", 10},
      {"/users/", "name=..", WebResource::User, WebFormat::Html, 0, "..", 10},
      {"/api/v1/users/", "name=%2E&x=1", WebResource::User, WebFormat::Json, 0, ".", 10},
      {"/users/%2E%2E", "", WebResource::User, WebFormat::Html, 0, "..", 10},
      {"/users/..", "", WebResource::User, WebFormat::Html, 0, "..", 10},
      {"/badges/boxes/ab12.svg", "", WebResource::BoxBadge, WebFormat::Html, 0, "ab12", 10},
      {"/badges/users/a%2Fb.svg", "", WebResource::UserBadge, WebFormat::Html, 0, "a/b", 10},
      {"/feeds/users/...atom", "", WebResource::UserFeed, WebFormat::Html, 0, "..", 10},
      {"/feeds/groups/12.atom", "limit=50", WebResource::GroupFeed, WebFormat::Html, 12, "", 10},
  };
  // Left-out fields come back as group 0, empty name and limit 10; a limit of 500 is capped at
  // 100, "abc" falls back to 10, other parameters are ignored, and a feed ignores its limit.
  for (const Case &c : cases) {
    std::optional<WebRoute> route = parse_web_route(c.path, c.query);
    ASSERT_TRUE(route) << c.path;
    EXPECT_EQ(route->resource, c.resource) << c.path;
    EXPECT_EQ(route->format, c.format) << c.path;
    EXPECT_EQ(route->group, c.group) << c.path;
    EXPECT_EQ(route->name, c.name) << c.path;
    EXPECT_EQ(route->limit, c.limit) << c.path;
  }
}

// Pages of lists and the search: each link reads back as its page and text,
// the first page has one address, and "page=" without a page number asks
// for none (page 0, which no list has).
TEST(WebPaths, PagesAndSearchesReadBackAsTheirRoutes) {
  // Page 1 has just one address with no page parameter, so each list has no duplicate first page.
  EXPECT_EQ(user_list_path(1, WebFormat::Html), "/users/");
  EXPECT_EQ(user_list_path(3, WebFormat::Json), "/api/v1/users/?page=3");
  EXPECT_EQ(user_path("anna", WebFormat::Html, 2), "/users/anna?page=2");
  // For a name moved into the query, the page number is appended after it with &.
  EXPECT_EQ(user_path("..", WebFormat::Html, 2), "/users/?name=..&page=2");
  EXPECT_EQ(box_path("k3x9q2mb7w1z", WebFormat::Json, 4), "/api/v1/boxes/k3x9q2mb7w1z?page=4");
  EXPECT_EQ(search_path("fox & \"wren\"", WebFormat::Html), "/search?q=fox%20%26%20%22wren%22");
  EXPECT_EQ(search_form_path(), "/search");
  for (WebFormat format : {WebFormat::Html, WebFormat::Json})
    for (int64_t page : {1, 2, 250}) {
      for (const std::string &link : {user_list_path(page, format), user_path("..", format, page),
                                      user_path("a&b", format, page), box_path("ab12", format, page)}) {
        RequestTarget target = split_target(link);
        std::optional<WebRoute> route = parse_web_route(target.path, target.query);
        ASSERT_TRUE(route) << link;
        // Each kind of link must give back its page number, whether that is 1, where no parameter
        // is written, or 250.
        EXPECT_EQ(route->page, page) << link;
        EXPECT_EQ(route->format, format) << link;
      }
    }
  struct Case {
    const char *path, *query;
    WebResource resource;
    int64_t page;
    const char *text;
  } cases[] = {
      {"/users/", "", WebResource::UserList, 1, ""},
      {"/users/", "page=7", WebResource::UserList, 7, ""},
      {"/api/v1/users/", "x=1&page=2", WebResource::UserList, 2, ""},
      {"/users/", "page=0", WebResource::UserList, 0, ""},
      {"/users/", "page=-3", WebResource::UserList, 0, ""},
      {"/users/", "page=abc", WebResource::UserList, 0, ""},
      {"/users/", "page=99999999999", WebResource::UserList, 0, ""},
      {"/users/anna", "page=2", WebResource::User, 2, ""},
      {"/boxes/ab12", "page=3", WebResource::Box, 3, ""},
      {"/search", "", WebResource::Search, 1, ""},
      {"/search", "q=", WebResource::Search, 1, ""},
      {"/search", "q=+living+room+", WebResource::Search, 1, "living room"},
      {"/api/v1/search", "x=1&q=%22a%22%2A%25_b&y=2", WebResource::Search, 1, "\"a\"*%_b"},
      {"/search", "q=caf%C3%A9", WebResource::Search, 1, "caf\xC3\xA9"},
  };
  // A page that is zero, negative, not a number or too large reads as page 0, which still gives a
  // route; a plus in q becomes a space and spaces at either end are trimmed, so "+living+room+"
  // reads as "living room".
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.path) + "?" + c.query);
    std::optional<WebRoute> route = parse_web_route(c.path, c.query);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->resource, c.resource);
    EXPECT_EQ(route->page, c.page);
    EXPECT_EQ(route->query, c.text);
  }
}

TEST(WebPaths, LeavesOtherPathsAlone) {
  // These are rejected whatever their query says: an empty, signed, oversized or trailing-garbage
  // group number, a raw slash in a name, a percent-encoded digit in a feed's group, a missing name
  // before a suffix, and the JSON prefix on paths that have no JSON form.
  const char *refused[] = {"/groups/",
                           "/groups/1x",
                           "/groups/99999999999",
                           "/groups/+1",
                           "/users/a/b",
                           "/boxes",
                           "/search/",
                           "/api/v1/",
                           "/api/v1",
                           "/api/v1/style.css",
                           "/summary",
                           "/getXML.php",
                           "/data/morvo_in.pl",
                           "/badges/users/.svg",
                           "/badges/users/a/b.svg",
                           "/badges/boxes/x.png",
                           "/feeds/users/a.svg",
                           "/feeds/groups/1x.atom",
                           "/feeds/groups/%31.atom",
                           "/feeds/groups/.atom",
                           "/badges/users/",
                           "/api/v1/badges/users/a.svg"};
  for (const char *path : refused) EXPECT_FALSE(parse_web_route(path, "limit=20")) << path;
  // A name parameter with nothing after it gives no route at all, rather than a user with an empty
  // name.
  for (const char *query : {"name=", "name=&x=1"}) EXPECT_FALSE(parse_web_route("/users/", query)) << query;
  EXPECT_FALSE(parse_web_route("/boxes/", "name=a")) << "boxes have no query form";
}

}  // namespace
}  // namespace quintara
