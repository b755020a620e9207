// The size of a file as a scrape reports it.
#pragma once

#include <cstdint>
#include <string>

namespace quintara {

// Bytes the file holds now; 0 when it does not exist (a write-ahead log
// between checkpoints may not).
int64_t file_bytes(const std::string &path);

}  // namespace quintara
