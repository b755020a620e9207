// The site's icon: a small picture of the boot plot (three bars on a dark
// tile), drawn here as an ICO file so browsers find it at /favicon.ico.
#pragma once

#include <string_view>

namespace quintara {

// The ICO file's bytes: one 32 x 32 picture with an alpha channel.
std::string_view favicon_ico();

}  // namespace quintara
