// Stored texts made fit to show: what a box sent may be any bytes, and every
// page, JSON document and XML document shows the same text for it.
#pragma once

#include <string>
#include <string_view>

namespace quintara {

// The text as valid UTF-8: each byte that does not start a valid sequence,
// each control character other than tab, line feed and carriage return, and
// the non-characters U+FFFE and U+FFFF become U+FFFD, as in the viewer's XML
// documents (an XML parser refuses those). Nothing else changes.
std::string display_text(std::string_view raw);

}  // namespace quintara
