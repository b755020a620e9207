// Routing, rendering and caching of the web's pages and JSON documents.
#include "service/web_service.h"

#include "protocol/base_path.h"
#include "protocol/gzip_body.h"
#include "protocol/request_target.h"
#include "protocol/text_scan.h"
#include "protocol/web_paths.h"
#include "render/atom_feed.h"
#include "render/badge_svg.h"
#include "render/favicon.h"
#include "render/json_documents.h"
#include "render/web_pages.h"
#include "render/web_stylesheet.h"
#include "service/document_reply.h"

#include <algorithm>

namespace quintara {
namespace {

constexpr const char *kHtml = "text/html; charset=utf-8";
constexpr const char *kJson = "application/json";
constexpr const char *kCss = "text/css; charset=utf-8";
constexpr const char *kIcon = "image/x-icon";
constexpr const char *kSvg = "image/svg+xml";
constexpr const char *kAtom = "application/atom+xml";

// Every answer of the web: the pages load their stylesheet and icon from
// here and nothing else, run no script and may not be framed; no browser
// guesses a type other than the one given. Fetches back to this site stay
// allowed: no script of the pages makes one, but auditing tools read
// /robots.txt from inside the page they check.
constexpr const char *kContentSecurityPolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'; form-action 'self'; "
    "frame-ancestors 'none'; connect-src 'self'";
// A badge is shown on other sites, in an <img> or opened alone: it loads
// nothing and runs nothing, and any page may show it.
constexpr const char *kBadgeContentSecurityPolicy = "default-src 'none'; base-uri 'none'; form-action 'none'";
// Forums show a badge on every page view: caches may keep it a few minutes,
// which an uptime counted in hours can spare.
constexpr const char *kBadgeLifetime = "public, max-age=300";
// The stylesheet linked by its version never changes; under its plain
// address it may, and the icon seldom does.
constexpr const char *kVersionedLifetime = "public, max-age=31536000, immutable";
constexpr const char *kStylesheetLifetime = "public, max-age=3600";
constexpr const char *kIconLifetime = "public, max-age=604800";
// Pages and JSON change with every report: a copy may be kept, but is asked
// for again each time, which its ETag makes cheap.
constexpr const char *kDocumentLifetime = "no-cache";

// A page whose owner (a box's user) or group list is known only from the data
// is stamped after reading it; a report committed in between would go unseen
// by the stamp, so such a page is trusted for this long at most.
constexpr int64_t kLateStampLifetime = 5;  // seconds

const char *content_type(const WebRoute &route) {
  switch (route.resource) {
    case WebResource::BoxBadge:
    case WebResource::UserBadge:
      return kSvg;
    case WebResource::UserFeed:
    case WebResource::GroupFeed:
      return kAtom;
    default:
      break;
  }
  return route.format == WebFormat::Json ? kJson : kHtml;
}

bool is_badge(const WebRoute &route) {
  return route.resource == WebResource::BoxBadge || route.resource == WebResource::UserBadge;
}

DocumentKind document_kind(const WebRoute &route) {
  if (is_badge(route)) return DocumentKind::Badge;
  if (route.resource == WebResource::UserFeed || route.resource == WebResource::GroupFeed) return DocumentKind::Feed;
  return route.format == WebFormat::Json ? DocumentKind::Json : DocumentKind::Page;
}

std::string route_identity(const WebRoute &route) {
  switch (route.resource) {
    case WebResource::FrontPage:
      return front_path(route.format);
    case WebResource::Group:
      return group_path(route.group, route.limit, route.format);
    case WebResource::User:
      return user_path(route.name, route.format, route.page);
    case WebResource::Box:
      return box_path(route.name, route.format, route.page);
    case WebResource::UserList:
      return user_list_path(route.page, route.format);
    case WebResource::Search:
      return search_path(route.query, route.format);
    case WebResource::BoxBadge:
      return box_badge_path(route.name);
    case WebResource::UserBadge:
      return user_badge_path(route.name);
    case WebResource::UserFeed:
      return user_feed_path(route.name);
    case WebResource::GroupFeed:
      return group_feed_path(route.group);
    case WebResource::Stylesheet:
    case WebResource::Favicon:
      break;
  }
  return {};
}

Reply web_reply(int status, std::string content_type, std::shared_ptr<const std::string> body) {
  Reply reply;
  reply.status = status;
  reply.content_type = std::move(content_type);
  reply.body = std::move(body);
  reply.headers = {{"Content-Security-Policy", kContentSecurityPolicy}, {"X-Content-Type-Options", "nosniff"}};
  return reply;
}

Reply json_error(int status, std::string_view error, std::string_view what) {
  return web_reply(status, kJson, shared_text(render_error_json(error, what)));
}

Reply not_found(const WebRoute &route, std::string_view base_path) {
  std::string what = route.resource == WebResource::Group  ? "group " + std::to_string(route.group)
                     : route.resource == WebResource::User ? "user " + route.name
                                                           : "box " + route.name;
  // A badge or a feed of what is not there.
  if (route.resource == WebResource::GroupFeed) what = "group " + std::to_string(route.group);
  if (route.resource == WebResource::UserBadge || route.resource == WebResource::UserFeed) what = "user " + route.name;
  if (route.resource == WebResource::UserList) what = "list of users";
  // A page of a list past its end: the list itself may be there.
  if (route.page != 1) what = "page " + std::to_string(route.page) + " of the " + what;
  if (route.format == WebFormat::Json) return json_error(404, "not found", what);
  return web_reply(404, kHtml, shared_text(render_not_found_page(what, base_path)));
}

// A path under the JSON prefix that is none of its documents: 400 for a
// group whose number does not parse, else 404, both as JSON.
std::optional<Reply> unknown_json_path(std::string_view path) {
  std::string_view rest = path;
  if (!take_prefix(rest, kJsonPrefix) || !(rest.empty() || rest.front() == '/')) return std::nullopt;
  std::string groups = group_path(0, kDefaultListLength, WebFormat::Json);
  groups.pop_back();  // its number
  std::string_view number = path;
  if (take_prefix(number, groups) && !number.empty() && number.find('/') == std::string_view::npos)
    return json_error(400, "bad request", "group " + percent_decode(number));
  return json_error(404, "not found", percent_decode(path));
}

// The stylesheet or the icon, made once with its tag and dated when first
// asked for: they change only with the program. The stylesheet is compressed
// once too; the icon never is.
struct FixedFile {
  CachedDocument document;
  std::shared_ptr<const std::string> gzip;

  FixedFile(std::string_view content, int64_t now, bool compress) {
    document.body = shared_text(std::string(content));
    document.etag = document_tag(content);
    document.modified_at = now;
    if (compress) gzip = shared_text(gzip_body(content));
  }
};

Reply fixed_file(const char *type, const FixedFile &file, const char *lifetime, const RequestHeaders &request) {
  Reply reply = web_reply(200, type, nullptr);
  reply.headers.emplace_back("Cache-Control", lifetime);
  GzipSource gzip;
  if (file.gzip) gzip = [&file] { return file.gzip; };
  return document_reply(std::move(reply), file.document, request, gzip);
}

// Characters, not bytes: the index counts them so.
size_t utf8_characters(std::string_view text) {
  size_t count = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// Why a search text is not looked up, or "" when it is.
std::string search_refusal(const std::string &text) {
  if (text.empty()) return "Type a part of a user's name or of a box's description.";
  if (text.size() > kMaxSearchBytes)
    return "The text is too long to search for: at most " + std::to_string(kMaxSearchBytes) + " bytes.";
  if (utf8_characters(text) < static_cast<size_t>(kMinSearchCharacters))
    return "Type at least " + std::to_string(kMinSearchCharacters) + " characters to search for.";
  return {};
}

// A page changes by itself when one of its reporting boxes stops counting as
// reporting.
void expire_with(CachedDocument &document, const std::vector<WebBox> &boxes, int64_t window) {
  for (const WebBox &box : boxes)
    if (box.reporting) document.expire_after(box.last_seen, window);
}

}  // namespace

WebService::WebService(StatsStore &store, Clock clock, int64_t current_window, DocumentCache &cache,
                       std::string base_path, ServerMetrics *metrics)
    : store_(store),
      clock_(std::move(clock)),
      current_window_(current_window),
      cache_(cache),
      base_path_(std::move(base_path)),
      metrics_(metrics) {}

std::optional<Reply> WebService::answer(std::string_view method, std::string_view target,
                                        const RequestHeaders &request) {
  RequestTarget split = split_target(target);
  // "/uptime" typed without its '/': the pages' links are written from the
  // base path, so the front page is only shown at "/uptime/".
  if (!base_path_.empty() && split.path == base_path_) {
    Reply moved = web_reply(301, "text/plain", shared_text("moved to " + base_path_ + "/\n"));
    moved.location = under_base(base_path_, front_path(WebFormat::Html));
    return moved;
  }
  std::optional<std::string_view> site_path = strip_base(base_path_, split.path);
  if (!site_path) return std::nullopt;
  std::optional<WebRoute> route = parse_web_route(*site_path, split.query);
  if (!route) return unknown_json_path(*site_path);
  bool json = route->format == WebFormat::Json;
  if (method != "GET" && method != "HEAD") {
    Reply refused = json ? json_error(405, "method not allowed", std::string(method) + " " + std::string(*site_path))
                         : web_reply(405, "text/plain", shared_text("only GET and HEAD\n"));
    refused.headers.emplace_back("Allow", "GET, HEAD");
    return refused;
  }
  if (route->resource == WebResource::Stylesheet) {
    static const FixedFile stylesheet(web_stylesheet(), clock_(), true);
    bool versioned = split.query == "v=" + web_stylesheet_version();
    Reply reply = fixed_file(kCss, stylesheet, versioned ? kVersionedLifetime : kStylesheetLifetime, request);
    count_document_reply(metrics_, DocumentKind::Stylesheet, false, reply);
    return reply;
  }
  if (route->resource == WebResource::Favicon) {
    static const FixedFile icon(favicon_ico(), clock_(), false);
    return fixed_file(kIcon, icon, kIconLifetime, request);
  }
  if (route->resource == WebResource::Search) {
    // Refused before the cache: such answers are cheap and would only crowd it.
    std::string why = search_refusal(route->query);
    if (!why.empty()) {
      if (metrics_) metrics_->served(json ? DocumentKind::Json : DocumentKind::Page, false);
      return json ? json_error(400, "bad request", why)
                  : web_reply(200, kHtml, shared_text(render_search_refused_page(route->query, why, base_path_)));
    }
  }
  std::string identity = route_identity(*route);
  DocumentValidators previous;
  std::shared_ptr<const CachedDocument> document = cache_.find(identity, clock_(), &previous);
  if (!document && cache_.full()) {
    Reply busy = json ? json_error(503, "busy", "try again later")
                      : web_reply(503, "text/plain", shared_text("busy, try again later\n"));
    busy.log = "documents still being sent fill the cache's bound";
    return busy;
  }
  const bool cache_hit = document != nullptr;
  if (!document) document = render(*route, identity, previous);
  if (!document) return not_found(*route, base_path_);
  Reply reply = web_reply(200, document->content_type, nullptr);
  if (is_badge(*route)) {
    for (auto &[name, value] : reply.headers)
      if (name == "Content-Security-Policy") value = kBadgeContentSecurityPolicy;
    reply.headers.emplace_back("Cache-Control", kBadgeLifetime);
  } else {
    reply.headers.emplace_back("Cache-Control", kDocumentLifetime);
  }
  reply = document_reply(std::move(reply), *document, request,
                         [this, &identity, &document] { return cache_.gzip(identity, *document); });
  count_document_reply(metrics_, document_kind(*route), cache_hit, reply);
  return reply;
}

std::shared_ptr<const CachedDocument> WebService::render(const WebRoute &route, const std::string &identity,
                                                         const DocumentValidators &previous) {
  const DocumentGenerations &generations = store_.generations();
  const int64_t now = clock_();
  const int64_t seen_since = now - current_window_;
  auto document = std::make_shared<CachedDocument>();
  document->content_type = content_type(route);
  // Generations are read before the data they cover wherever the data's
  // owner is known beforehand: a report committed in between makes the page
  // stale at once, never the cache wrong.
  document->rendered_under.push_back(generations.stamp(DocumentGenerations::totals()));
  bool json = route.format == WebFormat::Json;
  std::string body;
  switch (route.resource) {
    case WebResource::FrontPage: {
      FrontPageData data = store_.front_page(seen_since);
      for (const GroupSummary &summary : data.group_list) {
        document->rendered_under.push_back(generations.stamp(DocumentGenerations::group(summary.group.id)));
        if (summary.uptime_leader) expire_with(*document, {*summary.uptime_leader}, current_window_);
      }
      document->expires_at = std::min(document->expires_at, now + kLateStampLifetime);
      body = json ? render_front_json(data) : render_front_page(data, base_path_);
      break;
    }
    case WebResource::Group: {
      document->rendered_under.push_back(generations.stamp(DocumentGenerations::group(route.group)));
      std::optional<GroupPageData> data = store_.group_page(route.group, route.limit, seen_since);
      if (!data) return nullptr;
      expire_with(*document, data->uptime_ranking, current_window_);
      body = json ? render_group_json(*data) : render_group_page(*data, base_path_);
      break;
    }
    case WebResource::User: {
      document->rendered_under.push_back(generations.stamp(DocumentGenerations::user(route.name)));
      std::optional<UserPageData> data = store_.user_page(route.name, seen_since, route.page);
      if (!data) return nullptr;
      expire_with(*document, data->boxes, current_window_);
      body = json ? render_user_json(*data) : render_user_page(*data, base_path_);
      break;
    }
    case WebResource::Box: {
      std::optional<BoxPageData> data = store_.box_page(route.name, seen_since, route.page);
      if (!data) return nullptr;
      document->rendered_under.push_back(generations.stamp(DocumentGenerations::user(data->box.user)));
      expire_with(*document, {data->box}, current_window_);
      document->expires_at = std::min(document->expires_at, now + kLateStampLifetime);
      body = json ? render_box_json(*data) : render_box_page(*data, base_path_);
      break;
    }
    case WebResource::BoxBadge: {
      // As the box's page: its owner is known from the data alone.
      std::optional<WebBox> box = store_.box(route.name, seen_since);
      if (!box) return nullptr;
      document->rendered_under.push_back(generations.stamp(DocumentGenerations::user(box->user)));
      expire_with(*document, {*box}, current_window_);
      document->expires_at = std::min(document->expires_at, now + kLateStampLifetime);
      body = render_box_badge(*box);
      break;
    }
    case WebResource::UserBadge: {
      document->rendered_under.push_back(generations.stamp(DocumentGenerations::user(route.name)));
      std::optional<UserPageData> data = store_.user_page(route.name, seen_since);
      if (!data) return nullptr;
      expire_with(*document, data->boxes, current_window_);
      body = render_user_badge(*data);
      break;
    }
    case WebResource::UserFeed:
    case WebResource::GroupFeed: {
      // A box that stops reporting adds an event, so the feed expires with
      // its reporting boxes as a page does.
      bool of_group = route.resource == WebResource::GroupFeed;
      document->rendered_under.push_back(generations.stamp(of_group ? DocumentGenerations::group(route.group)
                                                                    : DocumentGenerations::user(route.name)));
      std::optional<FeedData> feed = of_group ? store_.group_feed(route.group, seen_since, current_window_)
                                              : store_.user_feed(route.name, seen_since, current_window_);
      if (!feed) return nullptr;
      expire_with(*document, feed->boxes, current_window_);
      body = render_atom_feed(*feed, base_path_);
      break;
    }
    case WebResource::UserList: {
      // Names come and go with the totals (a new user, and any change of
      // the operator's command, moves them).
      std::optional<UserListData> data = store_.user_list(route.page);
      if (!data) return nullptr;
      body = json ? render_user_list_json(*data) : render_user_list_page(*data, base_path_);
      break;
    }
    case WebResource::Search: {
      // Results depend on every user and box: a new one moves the totals,
      // but a new description moves only its owner's counter, so results
      // are trusted for a short while at most.
      SearchData data = store_.search(route.query, kMaxSearchResults, seen_since);
      expire_with(*document, data.boxes, current_window_);
      document->expires_at = std::min(document->expires_at, now + kSearchLifetimeSeconds);
      body = json ? render_search_json(data) : render_search_page(data, base_path_);
      break;
    }
    case WebResource::Stylesheet:
    case WebResource::Favicon:
      return nullptr;
  }
  set_body(cache_, *document, std::move(body), now, previous);
  cache_.store(identity, document);
  return document;
}

}  // namespace quintara
