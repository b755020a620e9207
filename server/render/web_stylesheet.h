// The one stylesheet of the pages, served at kStylesheetPath.
#pragma once

#include <string_view>

namespace quintara {

std::string_view web_stylesheet();

}  // namespace quintara
