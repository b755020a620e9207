// The web's addresses: the pages, their stylesheet and the same data as JSON
// under /api/v1. Links are built here and requests are read back here, so
// the two can never disagree.
//
//   /                    /api/v1/summary          totals, groups and leaders
//   /groups/ID?limit=N   /api/v1/groups/ID?limit=N  a group's two rankings
//   /users/NAME          /api/v1/users/NAME       a user's boxes
//   /users/?name=NAME    /api/v1/users/?name=NAME   the same, for "." and ".."
//   /boxes/BOX           /api/v1/boxes/BOX        a box and its boots
//   /users/              /api/v1/users/           the list of users, by name
//   /search?q=TEXT       /api/v1/search?q=TEXT    users and boxes whose name or description holds TEXT
//   /style.css                                    the one stylesheet
//   /favicon.ico                                  the site's icon
//   /badges/boxes/BOX.svg   /badges/users/NAME.svg   a box's and a user's badge
//   /feeds/users/NAME.atom  /feeds/groups/ID.atom    a user's and a group's feed
//
// The list of users, a user's boxes and a box's boots come in pages:
// "?page=N" (or "&page=N" after a name), left out for the first page.
//
// A badge's or a feed's name ends in its suffix, so even "." and ".." make
// a segment no browser takes for a step: they need no query form.
//
// These are the site's own paths: a server started with --base-path serves
// and links each of them under that path (protocol/base_path.h).
#pragma once

#include "protocol/request_target.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quintara {

constexpr std::string_view kStylesheetPath = "/style.css";
constexpr std::string_view kFaviconPath = "/favicon.ico";
constexpr std::string_view kJsonPrefix = "/api/v1";

enum class WebFormat { Html, Json };
enum class WebResource {
  FrontPage,
  Group,
  User,
  Box,
  Stylesheet,
  Favicon,
  BoxBadge,
  UserBadge,
  UserFeed,
  GroupFeed,
  UserList,
  Search
};

struct WebRoute {
  WebResource resource = WebResource::FrontPage;
  WebFormat format = WebFormat::Html;
  int32_t group = 0;
  std::string name;                // the user name (percent-decoded) or the box's web name
  int limit = kDefaultListLength;  // 10..100, as the viewer's Top selector
  int64_t page = 1;                // of a paged list; 0 when "page=" held no page number
  std::string query;               // the text searched for, decoded, without spaces around it
};

std::string front_path(WebFormat format);
// "limit" is left out at its default, so every group has one address for it.
std::string group_path(int32_t group, int limit, WebFormat format);
// The users "." and ".." are linked by the query form: as a path segment,
// even percent-encoded, a browser would resolve them to another page.
std::string user_path(std::string_view user, WebFormat format, int64_t page = 1);
std::string box_path(std::string_view box, WebFormat format, int64_t page = 1);
std::string user_list_path(int64_t page, WebFormat format);
std::string search_path(std::string_view text, WebFormat format);
// Where the search form sends its text, as parameter "q".
std::string search_form_path();

std::string box_badge_path(std::string_view box);
std::string user_badge_path(std::string_view user);
std::string user_feed_path(std::string_view user);
std::string group_feed_path(int32_t group);

// Every byte but letters, digits and "-._~" as %XX, so a user name with '/',
// '?', '#' or anything else stays one path segment.
std::string percent_encode_segment(std::string_view text);

// The route of a path (still percent-encoded, as the request had it) and its
// query, or none when the path is not one of the web's.
std::optional<WebRoute> parse_web_route(std::string_view path, std::string_view query);

}  // namespace quintara
