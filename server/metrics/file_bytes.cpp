// File sizes by stat.
#include "metrics/file_bytes.h"

#include <sys/stat.h>

namespace quintara {

int64_t file_bytes(const std::string &path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_size) : 0;
}

}  // namespace quintara
