// Argon2id password hashing with libsodium.
#include "store/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace quintara {
namespace {

void start_sodium() {
  static const bool started = sodium_init() >= 0;
  if (!started) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

std::string hash_password(std::string_view password) {
  start_sodium();
  char text[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(text, password.data(), password.size(), kPasswordHashPasses, kPasswordHashMemoryBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("cannot hash a password (out of memory)");
  return text;
}

bool password_matches(const std::string &stored_hash, std::string_view password) {
  start_sodium();
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace quintara
