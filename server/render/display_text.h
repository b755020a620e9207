// Stored texts made fit to show: what a box sent may be any bytes, and every
// page, JSON document and XML document shows the same text for it.
#pragma once

#include <string>
#include <string_view>

namespace quintara {

// The text as valid UTF-8: each byte that does not start a valid sequence,
// each control character (C0 other than tab, line feed and carriage return;
// DEL, U+007F; C1, U+0080 to U+009F) and the non-characters U+FFFE and
// U+FFFF become U+FFFD, as in the viewer's XML documents (an XML parser
// refuses those). Nothing else changes: separators such as U+2028 and
// spaces such as U+00A0 are not control characters.
std::string display_text(std::string_view raw);

}  // namespace quintara
