// Building and reading the web's addresses.
#include "protocol/web_paths.h"

#include "protocol/text_scan.h"

#include <cctype>

namespace quintara {
namespace {

// Used only behind kJsonPrefix, so the JSON front page is "/api/v1/summary"; the HTML front page
// is "/" and a bare "/summary" matches no route.
constexpr std::string_view kFrontJson = "/summary";
constexpr std::string_view kGroups = "/groups/";
constexpr std::string_view kUsers = "/users/";
constexpr std::string_view kBoxes = "/boxes/";
constexpr std::string_view kBoxBadges = "/badges/boxes/";
constexpr std::string_view kUserBadges = "/badges/users/";
constexpr std::string_view kBadgeSuffix = ".svg";
constexpr std::string_view kUserFeeds = "/feeds/users/";
constexpr std::string_view kGroupFeeds = "/feeds/groups/";
constexpr std::string_view kFeedSuffix = ".atom";
constexpr std::string_view kNameParameter = "name=";  // a user name that cannot be a path segment
constexpr std::string_view kSearch = "/search";
// The names shared by the builders and the readers below, so a link made here is always read back
// by the same name.
constexpr std::string_view kPageParameter = "page";
constexpr std::string_view kSearchParameter = "q";

// "?page=N" or "&page=N" after a query that is already there; nothing for
// the first page, so that it has one address.
std::string with_page(std::string path, int64_t page) {
  // page_of gives 1 when "page=" is absent, so leaving it out here keeps the first page at exactly
  // one address.
  if (page == 1) return path;
  // "/users/bob" and page 2 gives "/users/bob?page=2"; "/users/?name=." and page 2 gives
  // "/users/?name=.&page=2".
  path += path.find('?') == std::string::npos ? '?' : '&';
  return path.append(kPageParameter).append("=").append(std::to_string(page));
}

// The raw value of the parameter `name` in a query of "name=value" pairs
// joined by '&', or none.
std::optional<std::string_view> parameter(std::string_view query, std::string_view name) {
  // The first pair wins. The '=' must follow the name directly, so "pager=3" does not match
  // "page". The value comes back still percent-encoded, and "page=" yields an empty value.
  while (!query.empty()) {
    size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    if (take_prefix(pair, name) && take_prefix(pair, "=")) return pair;
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// 1 without "page="; 0 (no such page) when its value is not a number from 1 on.
int64_t page_of(std::string_view query) {
  // "page=0", "page=-3", "page=+2", "page=" and a number beyond INT32_MAX all give 0, which the
  // route carries as a page that does not exist.
  std::optional<std::string_view> text = parameter(query, kPageParameter);
  if (!text) return 1;
  std::optional<int32_t> page = parse_int32(*text);
  return page && *page >= 1 ? *page : 0;
}

// A form sends spaces as '+'; the text is searched without the spaces
// around it.
std::string search_text_of(std::string_view query) {
  // '+' becomes a space before percent-decoding, so an encoded "%2B" stays a plus: "q=a+b%2Bc"
  // gives "a b+c". A missing "q" gives an empty text.
  std::string raw(parameter(query, kSearchParameter).value_or(std::string_view()));
  for (char &c : raw)
    if (c == '+') c = ' ';
  std::string text = percent_decode(raw);
  // Text that is all blanks becomes empty.
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string with_format(std::string_view path, WebFormat format) {
  return format == WebFormat::Json ? std::string(kJsonPrefix).append(path) : std::string(path);
}

// A badge's or a feed's path after its folder: one segment ending in
// `suffix`, given without it (still percent-encoded); none when it is not.
std::optional<std::string_view> suffixed_segment(std::string_view segment, std::string_view suffix) {
  // The name must be non-empty: a bare ".svg" is rejected because the segment is no longer than
  // the suffix.
  if (segment.size() <= suffix.size() || segment.substr(segment.size() - suffix.size()) != suffix) return std::nullopt;
  segment.remove_suffix(suffix.size());
  if (segment.find('/') != std::string_view::npos) return std::nullopt;
  return segment;
}

// The four folders are tried in order, and the first whose prefix and suffix both match decides
// the resource. None of these has a JSON form.
std::optional<WebRoute> parse_badge_or_feed(std::string_view path) {
  WebRoute route;
  std::optional<std::string_view> segment;
  if (take_prefix(path, kBoxBadges) && (segment = suffixed_segment(path, kBadgeSuffix))) {
    route.resource = WebResource::BoxBadge;
  } else if (take_prefix(path, kUserBadges) && (segment = suffixed_segment(path, kBadgeSuffix))) {
    route.resource = WebResource::UserBadge;
  } else if (take_prefix(path, kUserFeeds) && (segment = suffixed_segment(path, kFeedSuffix))) {
    route.resource = WebResource::UserFeed;
  } else if (take_prefix(path, kGroupFeeds) && (segment = suffixed_segment(path, kFeedSuffix))) {
    // A group id is not percent-decoded and may be negative; leading zeros are accepted, so
    // "007.atom" is group 7. The route's name stays empty.
    std::optional<int32_t> group = parse_int32(*segment);
    if (!group) return std::nullopt;
    route.resource = WebResource::GroupFeed;
    route.group = *group;
    return route;
  } else {
    return std::nullopt;
  }
  // Decoding comes after the '/' check, so "%2F" inside a name survives as a '/' in the name.
  route.name = percent_decode(*segment);
  return route;
}

}  // namespace

std::string front_path(WebFormat format) { return format == WebFormat::Json ? with_format(kFrontJson, format) : "/"; }

std::string group_path(int32_t group, int limit, WebFormat format) {
  // No query for the default limit; otherwise "/groups/3?limit=50". Negative ids are spelled
  // "/groups/-3", which parse_int32 reads back.
  std::string path = with_format(kGroups, format) + std::to_string(group);
  if (limit != kDefaultListLength) path += "?limit=" + std::to_string(limit);
  return path;
}

std::string user_path(std::string_view user, WebFormat format, int64_t page) {
  // A browser takes "." and ".." for steps within the path, and their
  // percent-encoded forms as well: those names go in the query instead.
  if (user == "." || user == "..")
    return with_page(with_format(kUsers, format).append("?").append(kNameParameter).append(user), page);
  // percent_encode_segment leaves '.' as it is, which is why "." and ".." are handled above and do
  // not reach this line.
  return with_page(with_format(kUsers, format) + percent_encode_segment(user), page);
}

std::string box_path(std::string_view box, WebFormat format, int64_t page) {
  return with_page(with_format(kBoxes, format) + percent_encode_segment(box), page);
}

// Badge and feed paths have no JSON form and no page; parse_badge_or_feed reads them back.
std::string box_badge_path(std::string_view box) {
  return std::string(kBoxBadges).append(percent_encode_segment(box)).append(kBadgeSuffix);
}

std::string user_badge_path(std::string_view user) {
  return std::string(kUserBadges).append(percent_encode_segment(user)).append(kBadgeSuffix);
}

std::string user_feed_path(std::string_view user) {
  return std::string(kUserFeeds).append(percent_encode_segment(user)).append(kFeedSuffix);
}

std::string group_feed_path(int32_t group) {
  return std::string(kGroupFeeds).append(std::to_string(group)).append(kFeedSuffix);
}
std::string user_list_path(int64_t page, WebFormat format) { return with_page(with_format(kUsers, format), page); }

std::string search_path(std::string_view text, WebFormat format) {
  // A space is encoded as "%20" and a '+' as "%2B", so search_text_of does not turn the text's own
  // plus signs into spaces.
  return with_format(kSearch, format).append("?").append(kSearchParameter).append("=") + percent_encode_segment(text);
}

// Always the HTML path, whatever format the page is in.
std::string search_form_path() { return std::string(kSearch); }

std::string percent_encode_segment(std::string_view text) {
  // Each escaped byte is written as its high nibble, then its low one: a space gives "%20", and
  // the two UTF-8 bytes of "é" give "%C3%A9". The cast to unsigned char keeps std::isalnum defined
  // for bytes above 0x7F.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  return out;
}

std::optional<WebRoute> parse_web_route(std::string_view path, std::string_view query) {
  WebRoute route;
  // The order matters: the exact static paths, then badges and feeds, then the JSON prefix is
  // stripped. The "/" check runs only without the prefix, so "/api/v1/" falls through to none.
  if (path == kStylesheetPath) {
    route.resource = WebResource::Stylesheet;
    return route;
  }
  if (path == kFaviconPath) {
    route.resource = WebResource::Favicon;
    return route;
  }
  if (std::optional<WebRoute> badge_or_feed = parse_badge_or_feed(path)) return badge_or_feed;
  if (take_prefix(path, kJsonPrefix)) {
    route.format = WebFormat::Json;
    if (path == kFrontJson) return route;
  } else if (path == "/") {
    return route;
  }
  if (path == kSearch) {
    route.resource = WebResource::Search;
    route.query = search_text_of(query);
    return route;
  }
  if (take_prefix(path, kGroups)) {
    std::optional<int32_t> group = parse_int32(path);
    if (!group) return std::nullopt;
    route.resource = WebResource::Group;
    route.group = *group;
    // An id that is empty or followed by anything, as in "/groups/" or "/groups/5/", fails
    // parse_int32 and gives none.
    route.limit = clamp_list_length(split_limit(query).limit);
    return route;
  }
  bool user = take_prefix(path, kUsers);
  if (!user && !take_prefix(path, kBoxes)) return std::nullopt;
  // Read for every user, box and user-list route, so each can carry page 0 when the value is
  // unusable.
  route.page = page_of(query);
  // The query must start with "name=" for this form, and the name ends at the first '&':
  // "name=..&page=2" gives "..". A query such as "page=2&name=." reads as the user list instead.
  if (user && path.empty() && take_prefix(query, kNameParameter)) {
    route.resource = WebResource::User;
    route.name = percent_decode(query.substr(0, query.find('&')));
    if (route.name.empty()) return std::nullopt;
    return route;
  }
  // "/users/" is the list of users. An empty "/boxes/" has no list of its own and gives none
  // below.
  if (user && path.empty()) {
    route.resource = WebResource::UserList;
    return route;
  }
  // A name is one segment: an encoded '/' arrives as %2F.
  if (path.empty() || path.find('/') != std::string_view::npos) return std::nullopt;
  route.resource = user ? WebResource::User : WebResource::Box;
  route.name = percent_decode(path);
  return route;
}

}  // namespace quintara
