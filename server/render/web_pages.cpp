// The pages' markup: semantic tables of the same data the JSON documents carry.
#include "render/web_pages.h"

#include "protocol/base_path.h"
#include "protocol/web_paths.h"
#include "render/badge_svg.h"
#include "render/boot_plot.h"
#include "render/html_writer.h"
#include "render/time_texts.h"

namespace quintara {
namespace {

constexpr int kListLengthStep = 10;                 // the Top choices: 10, 20, ... 100, as on the box
constexpr std::string_view kNone = "\xE2\x80\x94";  // an em dash where there is nothing to show
constexpr std::string_view kNonBreakingHyphen = "\xE2\x80\x91";

// The description with the number a box is set to; the default description
// already says the number.
std::string group_name(const GroupInfo &group) {
  // The description is compared with the default text built from the id. Group 3 described as
  // "Group 3" stays "Group 3", while "Servers" becomes "Servers (3)".
  std::string number = std::to_string(group.id);
  if (group.description == "Group " + number) return group.description;
  return group.description + " (" + number + ")";
}

// A system such as "Linux-2.6.18" with hyphens a line does not break at.
std::string system_text(std::string_view os) {
  // The reserve is only a lower bound, since each hyphen grows by two bytes. Every other byte,
  // including those of multi-byte UTF-8 characters, is copied as it is.
  std::string out;
  out.reserve(os.size());
  for (char c : os)
    if (c == '-')
      out.append(kNonBreakingHyphen);
    else
      out.push_back(c);
  return out;
}

// The placeholder keeps the link text from being empty, so a box without a description can still
// be reached.
std::string box_name(const WebBox &box) { return box.description.empty() ? "(no description)" : box.description; }

// What a box is and whose, after its description: "box of USER in GROUP".
std::string box_whose(const WebBox &box, const std::string &group) { return "box of " + box.user + " in " + group; }

// Only a count of exactly one takes the singular: 0 gives "0 boxes".
std::string count_text(size_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The "num" class makes the stylesheet right-align the cell with tabular digits on one line.
void number_cell(HtmlWriter &page, std::string_view text) { page.element("td", text, "num"); }

// A box's description links its page; a box without one still gets a link.
void box_link(HtmlWriter &page, const WebBox &box) { page.link(box_path(box.id, WebFormat::Html), box_name(box)); }

// This also opens the tbody, so each caller must end its rows with "</tbody></table>". The class
// given to a header cell should match that of its row cells so that rules such as hiding "wide"
// columns treat the column as one.
void header_row(HtmlWriter &page, std::initializer_list<std::pair<std::string_view, std::string_view>> columns) {
  page.markup("<thead><tr>");
  for (auto [title, class_name] : columns) page.element("th", title, class_name);
  page.markup("</tr></thead>\n<tbody>\n");
}

// One flag picks both the label and the duration shown, record or current uptime. Without a
// leader, the cell holds an em dash. The label matches the column title the front page gives
// header_row.
void leader_cell(HtmlWriter &page, const std::optional<WebBox> &leader, bool record) {
  page.open_cell(record ? "Record" : "Longest uptime now", "leader");
  if (leader) {
    page.link(box_path(leader->id, WebFormat::Html), duration_text(record ? leader->record : leader->uptime));
    // The leader's duration links the box. The user follows in a "who" span, which the stylesheet
    // mutes and, on narrow screens, moves to a line of its own.
    page.markup(" ").open("span", "who").markup("by ").link(user_path(leader->user, WebFormat::Html), leader->user);
    page.close("span");
  } else {
    page.text(kNone);
  }
  page.close("td");
}

// The rank is the position in `ranking`, counted from 1, so the table shows whatever order the
// caller gave.
void ranking_table(HtmlWriter &page, const char *title, const std::vector<WebBox> &ranking, bool record) {
  page.open("section").element("h2", title);
  // An empty ranking gets a sentence instead of a table, and the early return still closes the
  // section so the markup stays balanced.
  if (ranking.empty()) {
    page.element("p", record ? "No box has reported in this group." : "No box of this group is reporting now.");
    page.close("section");
    return;
  }
  page.markup("<div class=\"scroll\"><table>\n");
  header_row(page,
             {{"#", "num"}, {record ? "Record" : "Uptime", "num"}, {"User", ""}, {"Box", ""}, {"System", "wide"}});
  int rank = 0;
  for (const WebBox &box : ranking) {
    page.markup("<tr>");
    number_cell(page, std::to_string(++rank));
    number_cell(page, duration_text(record ? box.record : box.uptime));
    page.open("td").link(user_path(box.user, WebFormat::Html), box.user).close("td");
    page.open("td");
    box_link(page, box);
    page.close("td").element("td", system_text(box.os), "wide").markup("</tr>\n");
  }
  page.markup("</tbody></table></div>\n").close("section");
}

// Users' names, each linking their page; nothing for none.
void name_list(HtmlWriter &page, const std::vector<std::string> &users) {
  // An empty list writes nothing at all, so callers that want a "nothing found" sentence write it
  // themselves.
  if (users.empty()) return;
  page.markup("<ul class=\"names\">\n");
  for (const std::string &user : users)
    page.open("li").link(user_path(user, WebFormat::Html), user).close("li").markup("\n");
  page.markup("</ul>\n");
}

// ", page 2 of 3" after a title whose list has more than one page.
std::string page_suffix(const PageSpan &span) {
  // Callers drop the leading ", " with substr(2) to reuse the suffix in a description: ", page 2
  // of 3" becomes "page 2 of 3".
  if (span.pages <= 1) return {};
  return ", page " + std::to_string(span.page) + " of " + std::to_string(span.pages);
}

// The links to the page before and after this one, around where this one is.
template <typename PathOfPage>
void pager(HtmlWriter &page, const PageSpan &span, const char *label, PathOfPage path_of_page) {
  // Previous is left out on the first page and Next on the last. On page 1 of 3, only "Page 1 of
  // 3" and a Next link to path_of_page(2) appear.
  if (span.pages <= 1) return;
  page.markup("<nav class=\"pages\" aria-label=\"").markup(label).markup("\">");
  if (span.page > 1) page.link(path_of_page(span.page - 1), "Previous").markup(" ");
  page.open("span").text("Page " + std::to_string(span.page) + " of " + std::to_string(span.pages)).close("span");
  if (span.page < span.pages) page.markup(" ").link(path_of_page(span.page + 1), "Next");
  page.markup("</nav>\n");
}

// Writes a dt/dd pair, so the caller must already have opened a dl.
void fact(HtmlWriter &page, std::string_view term, std::string_view value, std::string_view class_name = {}) {
  page.element("dt", term).element("dd", value, class_name);
}

std::string user_feed_title(std::string_view user) { return "Uptimes of " + std::string(user) + "'s boxes"; }

// The feed's visible link, beside the one in the head.
void feed_link(HtmlWriter &page, std::string_view feed_path, std::string_view title) {
  page.markup("<p class=\"feed\">Follow: ").link(feed_path, title).markup(" (Atom feed)</p>\n");
}

// The badge as a forum signature shows it, and its address to copy: a page
// knows its path, not the host it was reached by, so the address is the
// link's, which a browser copies whole.
void badge_section(HtmlWriter &page, std::string_view badge_path, std::string_view alt, std::string_view base_path) {
  // The image takes its size from kBadgeWidth and kBadgeHeight, and the stylesheet lets it shrink
  // to the column.
  page.open("section", "badge").element("h2", "Badge");
  page.open("p").image(badge_path, alt, kBadgeWidth, kBadgeHeight).close("p");
  page.open("p").markup("Its address, for a forum signature: <code>");
  page.link(badge_path, under_base(base_path, badge_path)).markup("</code>").close("p");
  page.close("section");
}

}  // namespace

// The description and the totals list come from the same three counts. finish gets the JSON form
// of this page's path.
std::string render_front_page(const FrontPageData &data, std::string_view base_path) {
  HtmlWriter page("Uptime rankings",
                  "Uptime rankings of " + count_text(data.devices, "box", "boxes") + " of " +
                      count_text(data.users, "user", "users") + " in " + count_text(data.groups, "group", "groups") +
                      ": the longest uptime now and the record of each group.",
                  base_path);
  page.element("h1", "Uptime rankings");
  page.markup("<ul class=\"totals\">");
  // `what` is a const char *, so the test below converts it to std::string_view to compare text
  // rather than pointers.
  for (auto [count, what] : {std::pair{data.devices, "boxes"}, {data.users, "users"}, {data.groups, "groups"}}) {
    page.open("li").element("strong", std::to_string(count)).text(" ");
    // The users' count leads to their list.
    if (what == std::string_view("users"))
      page.link(user_list_path(1, WebFormat::Html), what);
    else
      page.text(what);
    page.close("li");
  }
  page.markup("</ul>\n");

  page.open("section").element("h2", "Groups");
  page.markup("<div class=\"scroll\"><table class=\"cards\">\n");
  header_row(page, {{"Group", ""}, {"Boxes", "num wide"}, {"Longest uptime now", ""}, {"Record", ""}});
  // Each group links its page at the default list length. Either optional leader may be empty and
  // then shows an em dash.
  for (const GroupSummary &summary : data.group_list) {
    page.markup("<tr>").open_cell("Group");
    page.link(group_path(summary.group.id, kDefaultListLength, WebFormat::Html), group_name(summary.group));
    page.close("td");
    page.open_cell("Boxes", "num wide").text(std::to_string(summary.boxes)).close("td");
    leader_cell(page, summary.uptime_leader, false);
    leader_cell(page, summary.record_leader, true);
    page.markup("</tr>\n");
  }
  page.markup("</tbody></table></div>\n").close("section");
  return page.finish(front_path(WebFormat::Json));
}

// The feed title given to HtmlWriter and feed_link uses the bare description, not group_name.
std::string render_group_page(const GroupPageData &data, std::string_view base_path) {
  std::string heading = "Rankings of " + group_name(data.group);
  HtmlWriter page(heading,
                  "The top " + std::to_string(data.limit) + " boxes of " + group_name(data.group) +
                      " by their uptime now and by their records.",
                  base_path, group_feed_path(data.group.id), "Uptimes in " + data.group.description);
  page.element("h1", heading);
  feed_link(page, group_feed_path(data.group.id), "Uptimes in " + data.group.description);
  page.markup("<nav class=\"limits\" aria-label=\"list length\">Top ");
  // This offers each length from kDefaultListLength to kMaxListLength in steps of kListLengthStep,
  // with the current one unlinked. A limit off that grid leaves none marked.
  for (int limit = kDefaultListLength; limit <= kMaxListLength; limit += kListLengthStep) {
    if (limit == data.limit)
      page.markup("<strong aria-current=\"page\">").text(std::to_string(limit)).markup("</strong>");
    else
      page.link(group_path(data.group.id, limit, WebFormat::Html), std::to_string(limit));
    page.markup(" ");
  }
  page.markup("</nav>\n");
  ranking_table(page, "Uptime now", data.uptime_ranking, false);
  ranking_table(page, "Records", data.record_ranking, true);
  // The JSON path keeps the same limit, so both forms list the same boxes.
  return page.finish(group_path(data.group.id, data.limit, WebFormat::Json));
}

std::string render_user_page(const UserPageData &data, std::string_view base_path) {
  // The suffix is empty for a single page, which keeps the title, description and heading free of
  // page numbers.
  std::string suffix = page_suffix(data.span);
  HtmlWriter page("Boxes of " + data.user + suffix,
                  "The " + count_text(static_cast<size_t>(data.box_count), "box", "boxes") + " of " + data.user +
                      ": uptime now, record, last report and system of each" +
                      (suffix.empty() ? "." : " (" + suffix.substr(2) + ")."),
                  base_path, user_feed_path(data.user), user_feed_title(data.user));
  page.open("h1").markup("Boxes of ").text(data.user);
  if (!suffix.empty()) page.open("span", "what").text(suffix).close("span");
  page.close("h1");
  feed_link(page, user_feed_path(data.user), user_feed_title(data.user));
  page.markup("<div class=\"scroll\"><table class=\"cards\">\n");
  header_row(page, {{"Box", ""},
                    {"Group", "num"},
                    {"Uptime", "num"},
                    {"Record", "num"},
                    {"Last report", "wide date"},
                    {"System", "wide"}});
  for (const WebBox &box : data.boxes) {
    page.markup("<tr>").open_cell("Box");
    box_link(page, box);
    page.close("td").open_cell("Group", "num");
    // The group column shows only the number, linking that group's page at the default length.
    page.link(group_path(box.group, kDefaultListLength, WebFormat::Html), std::to_string(box.group)).close("td");
    // A box that is not reporting gets an em dash instead of an uptime, while its record is still
    // shown.
    page.open_cell("Uptime", "num").text(box.reporting ? duration_text(box.uptime) : std::string(kNone)).close("td");
    page.open_cell("Record", "num").text(duration_text(box.record)).close("td");
    page.open_cell("Last report", "wide date").text(utc_minute_text(box.last_seen)).close("td");
    page.open_cell("System", "wide").text(system_text(box.os)).close("td").markup("</tr>\n");
  }
  page.markup("</tbody></table></div>\n");
  // Page links keep the user and change only the page number.
  pager(page, data.span, "pages of boxes",
        [&](int64_t number) { return user_path(data.user, WebFormat::Html, number); });
  badge_section(page, user_badge_path(data.user), "Badge of " + data.user + ": uptime now and record", base_path);
  return page.finish(user_path(data.user, WebFormat::Json, data.span.page));
}

std::string render_user_list_page(const UserListData &data, std::string_view base_path) {
  std::string suffix = page_suffix(data.span);
  HtmlWriter page("Users" + suffix,
                  "The " + count_text(static_cast<size_t>(data.user_count), "user", "users") +
                      " of the rankings by name" + (suffix.empty() ? "." : " (" + suffix.substr(2) + ")."),
                  base_path);
  page.open("h1").markup("Users");
  if (!suffix.empty()) page.open("span", "what").text(suffix).close("span");
  page.close("h1");
  // The empty-list sentence is written here because name_list writes nothing for an empty list.
  if (data.users.empty()) page.element("p", "No user has reported yet.");
  name_list(page, data.users);
  pager(page, data.span, "pages of users", [](int64_t number) { return user_list_path(number, WebFormat::Html); });
  return page.finish(user_list_path(data.span.page, WebFormat::Json));
}

std::string render_search_page(const SearchData &data, std::string_view base_path) {
  // The query goes to HtmlWriter as its last argument so the search form is filled with it.
  HtmlWriter page("Search for " + data.query, "The users and boxes whose name or description holds " + data.query + ".",
                  base_path, {}, {}, data.query);
  page.open("h1").markup("Search for ").text(data.query).close("h1");
  const std::string refine = "Refine the search to see the others.";
  page.open("section").element("h2", "Users");
  if (data.users.empty()) page.element("p", "No user's name holds this text.");
  // The number in the note is that of the users shown, not of all matches, hence "More than".
  if (data.more_users)
    page.element("p", "More than " + std::to_string(data.users.size()) + " users match; these are the first. " + refine,
                 "note");
  name_list(page, data.users);
  page.close("section");

  page.open("section").element("h2", "Boxes");
  if (data.boxes.empty()) page.element("p", "No box's description holds this text.");
  if (data.more_boxes)
    page.element("p", "More than " + std::to_string(data.boxes.size()) + " boxes match; these are the first. " + refine,
                 "note");
  // The section is closed after this block either way, so an empty result drops only the table.
  if (!data.boxes.empty()) {
    page.markup("<div class=\"scroll\"><table class=\"cards\">\n");
    header_row(page, {{"Box", ""}, {"User", ""}, {"Group", "num"}});
    for (const WebBox &box : data.boxes) {
      page.markup("<tr>").open_cell("Box");
      box_link(page, box);
      page.close("td").open_cell("User").link(user_path(box.user, WebFormat::Html), box.user).close("td");
      page.open_cell("Group", "num");
      page.link(group_path(box.group, kDefaultListLength, WebFormat::Html), std::to_string(box.group)).close("td");
      page.markup("</tr>\n");
    }
    page.markup("</tbody></table></div>\n");
  }
  page.close("section");
  return page.finish(search_path(data.query, WebFormat::Json));
}

// Unlike the result page, finish gets no JSON path here.
std::string render_search_refused_page(std::string_view text, std::string_view why, std::string_view base_path) {
  HtmlWriter page("Search", "Find users by their name and boxes by their description.", base_path, {}, {}, text);
  page.element("h1", "Search");
  page.element("p", why);
  return page.finish({});
}

std::string render_box_page(const BoxPageData &data, std::string_view base_path) {
  const WebBox &box = data.box;
  std::string name = box_name(box);
  // group_name gets a GroupInfo built from the box's group number and the description the data
  // carries, so the group reads as it does on the front page.
  std::string group = group_name({box.group, data.group_description});
  std::string whose = box_whose(box, group);
  // The suffix appears only when the boots span more than one page, as in ", boots, page 2 of 3".
  std::string suffix = data.span.pages > 1 ? ", boots" + page_suffix(data.span) : std::string();
  HtmlWriter page(name + ", " + whose + suffix,
                  name + ", " + whose + ": its uptime, record, system and " +
                      count_text(static_cast<size_t>(data.boot_count), "boot", "boots") +
                      (suffix.empty() ? "." : " (" + suffix.substr(2) + ")."),
                  base_path);
  // The name is the heading's main text; the owner, group and page suffix go in a muted "what"
  // span.
  page.open("h1").text(name).open("span", "what").text(", " + whose + suffix).close("span").close("h1");
  page.markup("<dl class=\"facts\">\n");
  page.element("dt", "User").open("dd").link(user_path(box.user, WebFormat::Html), box.user).close("dd");
  page.element("dt", "Group").open("dd");
  page.link(group_path(box.group, kDefaultListLength, WebFormat::Html), group);
  page.close("dd");
  fact(page, "System", system_text(box.os));
  // A box that is not reporting reads "not reporting" here, where the user page shows an em dash.
  fact(page, "Uptime", box.reporting ? duration_text(box.uptime) : "not reporting");
  fact(page, "Record", duration_text(box.record));
  fact(page, "First report", utc_minute_text(box.first_seen), "date");
  fact(page, "Last report", utc_minute_text(box.last_seen), "date");
  fact(page, "Boots", std::to_string(data.boot_count));
  page.markup("</dl>\n");
  badge_section(page, box_badge_path(box.id), "Badge of " + name + ": uptime now and record", base_path);

  page.open("section").element("h2", "Boots");
  page.markup("<figure class=\"plot\">\n");
  // The plot's markup goes in through markup() without escaping, laid out from the same boots the
  // table lists.
  page.markup(render_boot_plot(lay_out_boot_plot(data.boots, box.record), "Boots of " + name + ", " + whose));
  // The newest boot this page shows, counted from the first one.
  const int64_t newest = data.boot_count - (data.span.page - 1) * kMaxBootsShown;
  // newest equals boot_count on page 1 and drops by kMaxBootsShown for each earlier page. With
  // newest 150 and 100 boots shown, a later page reads "Boots 51 to 150 of 250."; page 1 says "The
  // latest N of M boots." only when boot_count exceeds the boots shown.
  page.element("figcaption", data.span.page > 1
                                 ? "Boots " + std::to_string(newest - int64_t(data.boots.size()) + 1) + " to " +
                                       std::to_string(newest) + " of " + std::to_string(data.boot_count) + "."
                             : data.boot_count > static_cast<int64_t>(data.boots.size())
                                 ? "The latest " + std::to_string(data.boots.size()) + " of " +
                                       std::to_string(data.boot_count) + " boots."
                                 : "Every boot since the box first reported.");
  // The table of up to a hundred boots lies below the plot: the browser
  // lays it out once it nears the screen (class "deferred").
  page.markup("</figure>\n<div class=\"scroll deferred\"><table class=\"boots\">\n");
  header_row(page, {{"#", "num"}, {"Started", ""}, {"Uptime", "num"}, {"Note", ""}});
  // Newest first: the running boot is what a visitor looks for.
  int64_t number = newest;
  // The boots are walked backwards while number counts down from newest, so each number still
  // counts from the box's first boot.
  for (auto boot = data.boots.rbegin(); boot != data.boots.rend(); ++boot, --number) {
    page.markup("<tr>");
    number_cell(page, std::to_string(number));
    page.element("td", utc_minute_text(boot->started), "date");
    number_cell(page, duration_text(boot->length));
    std::string note = boot->running ? "running" : "";
    // The record > 0 test keeps zero-length boots from being marked when there is no record. Every
    // boot whose length equals the record is marked, and a running one reads "running, record".
    if (box.record > 0 && boot->length == box.record) note += note.empty() ? "record" : ", record";
    page.element("td", note).markup("</tr>\n");
  }
  page.markup("</tbody></table></div>\n");
  // Page links keep the box and change only the boot page number.
  pager(page, data.span, "pages of boots", [&](int64_t number) { return box_path(box.id, WebFormat::Html, number); });
  page.close("section");
  return page.finish(box_path(box.id, WebFormat::Json, data.span.page));
}

// `what` appears in both the description and the paragraph. The paragraph's link is the root path
// "/" as written.
std::string render_not_found_page(std::string_view what, std::string_view base_path) {
  HtmlWriter page("Not found", "There is no " + std::string(what) + " here.", base_path);
  page.element("h1", "Not found");
  page.open("p").markup("There is no ").text(what).markup(" here. ").link("/", "See all groups").markup(".").close("p");
  return page.finish({});
}

}  // namespace quintara
