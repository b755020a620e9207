// The path the whole site is served under (--base-path), for a server behind
// a proxy that passes requests on with their prefix: checked once at start,
// then put before every path the site writes and taken off every path asked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quintara {

// The operator's text in its one form: "" for the root, otherwise "/a" or
// "/a/b" without a trailing '/' (one or more are dropped, so "/" is the
// root). Refused, with the reason in `error`: a text that does not start
// with '/', is longer than kMaxBasePathLength, has an empty, "." or ".."
// segment, or holds a byte a path cannot carry as it is (RFC 3986's
// unreserved and sub-delims characters, ':' and '@' are allowed; '%', '?',
// '#', blanks, '"', '<', '>', control characters and non-ASCII bytes are
// not). So the links written with it reach the server with exactly these
// bytes, and "//host" can never turn them into links to another site.
std::optional<std::string> normalise_base_path(std::string_view text, std::string &error);

// A path of the site ("/", "/style.css", "/getXML.php") as it is linked and
// requested: under the base path.
std::string under_base(std::string_view base, std::string_view site_path);

// The site's path of a requested path (still percent-encoded): what follows
// the base path, starting with '/'; none when the path is not under it.
std::optional<std::string_view> strip_base(std::string_view base, std::string_view path);

}  // namespace quintara
