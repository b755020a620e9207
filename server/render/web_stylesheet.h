// The one stylesheet of the pages, served at kStylesheetPath, and the version
// the pages link it by.
#pragma once

#include <string>
#include <string_view>

namespace quintara {

std::string_view web_stylesheet();

// A hash of the stylesheet's text, 16 hex digits: the pages link
// kStylesheetPath?v=VERSION, so a browser may keep each version for good and
// still fetch a changed stylesheet at once.
const std::string &web_stylesheet_version();

}  // namespace quintara
