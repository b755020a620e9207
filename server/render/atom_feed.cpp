// Writing an Atom document (RFC 4287) from a feed's events.
#include "render/atom_feed.h"

#include "protocol/base_path.h"
#include "protocol/web_paths.h"
#include "render/html_writer.h"
#include "render/time_texts.h"

#include <algorithm>
#include <cstdio>

namespace quintara {
namespace {

// A name-based UUID (version 8, RFC 9562) from the parts that name a thing:
// the 128-bit FNV-1a of the parts, each ended by a NUL. Ids must only differ,
// so no cryptographic hash is needed.
std::string name_uuid(std::initializer_list<std::string_view> parts) {
  using Hash = unsigned __int128;
  // The 128-bit FNV prime and offset basis. Hashing is done in unsigned __int128, so every
  // multiplication wraps modulo 2^128.
  const Hash prime = (Hash{1} << 88) + 0x13B;
  Hash hash = (Hash{0x6c62272e07bb0142ULL} << 64) + 0x62b821756295c58dULL;
  for (std::string_view part : parts) {
    // FNV-1a order: each byte is xored in first, then the hash is multiplied.
    for (char c : part) hash = (hash ^ static_cast<unsigned char>(c)) * prime;
    // XOR with a zero byte changes nothing, so only the multiplication remains. The separator
    // keeps {"ab","c"} and {"a","bc"} from hashing alike.
    hash *= prime;  // the NUL after the part
  }
  unsigned char bytes[16];
  // Big-endian: the hash's lowest byte goes to bytes[15].
  for (int i = 15; i >= 0; --i, hash >>= 8) bytes[i] = static_cast<unsigned char>(hash & 0xFF);
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x80);  // version 8
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC's variant
  // 32 hex digits, four hyphens and the terminating NUL.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return "urn:uuid:" + std::string(text);
}

// The kind is part of each entry's id, so a record and a reboot of the same boot get different
// ids. Any value outside the listed cases also maps to "silence".
const char *kind_name(FeedEventKind kind) {
  switch (kind) {
    case FeedEventKind::NewRecord:
      return "record";
    case FeedEventKind::Reboot:
      return "reboot";
    case FeedEventKind::StoppedReporting:
      break;
  }
  return "silence";
}

// A box as the pages name it.
std::string box_name(const WebBox &box) { return box.description.empty() ? "(no description)" : box.description; }

// Group feeds pass true, because a group's boxes belong to different users.
std::string event_title(const FeedEvent &event, bool with_user) {
  std::string who = box_name(event.box) + (with_user ? " of " + event.box.user : "");
  switch (event.kind) {
    case FeedEventKind::NewRecord:
      return who + " beat its record of " + duration_text(event.length);
    case FeedEventKind::Reboot:
      return who + " started again after " + duration_text(event.length) + " up";
    case FeedEventKind::StoppedReporting:
      break;
  }
  return who + " stopped reporting";
}

// event.length depends on the kind: the best before the new record, the length of the boot that
// ended, or the uptime at the last report.
std::string event_summary(const FeedEvent &event) {
  std::string since = " The boot started " + utc_minute_text(event.boot_started) + " UTC";
  switch (event.kind) {
    case FeedEventKind::NewRecord:
      return "Up longer than ever before: its best had been " + duration_text(event.length) + "." + since + ".";
    case FeedEventKind::Reboot:
      return "A boot ended after " + duration_text(event.length) + "." + since + ".";
    case FeedEventKind::StoppedReporting:
      break;
  }
  return "No report since " + utc_minute_text(event.box.last_seen) + " UTC, " + duration_text(event.length) +
         " up then." + since + ".";
}

// The text is escaped by html_text, which serves here for XML element content and for attribute
// values.
void element(std::string &out, std::string_view tag, std::string_view stored) {
  out.append("<").append(tag).append(">").append(html_text(stored)).append("</").append(tag).append(">\n");
}

void link(std::string &out, std::string_view rel, std::string_view type, std::string_view href) {
  out.append("<link rel=\"").append(rel).append("\" type=\"").append(type).append("\" href=\"");
  out.append(html_text(href)).append("\"/>\n");
}

}  // namespace

std::string render_atom_feed(const FeedData &feed, std::string_view base_path) {
  const std::string self = feed.of_group ? group_feed_path(feed.group.id) : user_feed_path(feed.user);
  const std::string page = feed.of_group ? group_path(feed.group.id, kDefaultListLength, WebFormat::Html)
                                         : user_path(feed.user, WebFormat::Html);
  // The newest event; before any, the latest box's first report. Reports
  // that change nothing the feed tells leave it as it was.
  int64_t updated = 0;
  // Events come newest first, so the front one is the newest. With no events and no boxes, the
  // value stays 0.
  if (!feed.events.empty())
    updated = feed.events.front().at;
  else
    for (const WebBox &box : feed.boxes) updated = std::max(updated, box.first_seen);

  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
  // The feed's id depends only on the group number or the user name, never on the host or the base
  // path.
  element(out, "id",
          feed.of_group ? name_uuid({"group", std::to_string(feed.group.id)}) : name_uuid({"user", feed.user}));
  element(out, "title",
          feed.of_group ? "Uptimes in " + feed.group.description : "Uptimes of " + feed.user + "'s boxes");
  element(out, "updated", utc_rfc3339_text(updated));
  out.append("<author>");
  // A group feed has no single owner, so its author is a fixed name.
  element(out, "name", feed.of_group ? std::string("Quintara uptimes") : feed.user);
  out.append("</author>\n");
  link(out, "self", "application/atom+xml", under_base(base_path, self));
  link(out, "alternate", "text/html", under_base(base_path, page));
  for (const FeedEvent &event : feed.events) {
    out.append("<entry>\n");
    // Made from the kind, the box and the boot's start time, so the same event keeps its id in
    // every rendering.
    element(out, "id", name_uuid({kind_name(event.kind), event.box.id, std::to_string(event.boot_started)}));
    element(out, "title", event_title(event, feed.of_group));
    element(out, "updated", utc_rfc3339_text(event.at));
    // Each entry links to its box's HTML page, under the same base path as the feed.
    link(out, "alternate", "text/html", under_base(base_path, box_path(event.box.id, WebFormat::Html)));
    element(out, "summary", event_summary(event));
    out.append("</entry>\n");
  }
  out.append("</feed>\n");
  return out;
}

}  // namespace quintara
