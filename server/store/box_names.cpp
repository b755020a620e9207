// Random box names from the kernel's generator.
#include "store/box_names.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace quintara {
namespace {

// Lower-case letters and digits without i, l, o and u, which read as other
// characters or spell words by accident.
constexpr std::string_view kAlphabet = "0123456789abcdefghjkmnpqrstvwxyz";

}  // namespace

std::string new_box_name() {
  unsigned char bytes[kBoxNameLength];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("no random bytes for a box name");
    got += static_cast<size_t>(n);
  }
  std::string name;
  for (unsigned char byte : bytes) name.push_back(kAlphabet[byte % kAlphabet.size()]);
  return name;
}

}  // namespace quintara
