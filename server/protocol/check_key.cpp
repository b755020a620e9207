// Check key from zlib's crc32, which is exactly the CRC-32 the boxes compute.
#include "protocol/check_key.h"

#include <zlib.h>

#include <cstdio>

namespace quintara {

std::string check_key(std::string_view user, std::string_view password, int64_t uptime) {
  std::string text;
  text.reserve(user.size() + password.size() + 20);
  text.append(user).append(password).append(std::to_string(uptime));
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef *>(text.data()), static_cast<uInt>(text.size()));
  char key[9];
  std::snprintf(key, sizeof key, "%08lX", static_cast<unsigned long>(crc & 0xFFFFFFFFul));
  return key;
}

}  // namespace quintara
