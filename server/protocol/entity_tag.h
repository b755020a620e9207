// Entity tags as a reply names them and as If-None-Match lists them.
#pragma once

#include <string>
#include <string_view>

namespace quintara {

// The strong entity tag, quoted, of the opaque text `opaque` (which holds no
// '"'); the gzip body of the same document gets the tag with kGzipTagSuffix.
std::string quoted_entity_tag(std::string_view opaque);
constexpr std::string_view kGzipTagSuffix = "-gz";

// Whether an If-None-Match field (every line of it, joined with commas)
// names the quoted tag `tag` by weak comparison (a "W/" prefix does not
// matter), or is "*". A field that stops parsing matches by what it listed
// before.
bool none_match_hits(std::string_view field, std::string_view tag);

}  // namespace quintara
