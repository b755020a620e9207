// The badges a user puts in a forum signature: a small SVG of a fixed size,
// a label and a value side by side, for a box and for a user.
#pragma once

#include "model/box.h"
#include "model/pages.h"

#include <string>
#include <string_view>

namespace quintara {

constexpr int kBadgeWidth = 260;
constexpr int kBadgeHeight = 20;

// The box's description, its uptime when it reports and its record.
std::string render_box_badge(const WebBox &box);
// The user's name, the longest uptime of their boxes reporting now and their
// best record.
std::string render_user_badge(const UserPageData &data);
// Any label and value; a label too long for its part is cut with an
// ellipsis, and both are squeezed to fit when their glyphs might not.
std::string render_badge(std::string_view label, std::string_view value, bool up);

}  // namespace quintara
