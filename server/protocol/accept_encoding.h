// Reading a request's Accept-Encoding field: whether a gzip body may be sent.
#pragma once

#include <string_view>

namespace quintara {

// Whether the Accept-Encoding field `field` (every line of it, joined with
// commas) accepts gzip: "gzip" or "x-gzip" named with a quality above zero,
// or else "*" with one. An absent or empty field accepts none, so clients
// that never asked, such as the viewer, keep getting the plain body.
bool accepts_gzip(std::string_view field);

}  // namespace quintara
