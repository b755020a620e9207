// A body compressed for "Content-Encoding: gzip".
#pragma once

#include <string>
#include <string_view>

namespace quintara {

// `plain` in the gzip format at zlib's default level, which pays for itself
// since a document is compressed once and sent many times. Throws
// std::bad_alloc when zlib has no memory.
std::string gzip_body(std::string_view plain);

}  // namespace quintara
