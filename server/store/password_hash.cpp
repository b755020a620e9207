// Argon2id password hashing with libsodium.
#include "store/password_hash.h"

#include <sodium.h>

#include <atomic>
#include <stdexcept>

namespace quintara {
namespace {

void start_sodium() {
  // The function-local static runs sodium_init once, even across threads. A failure is remembered,
  // and every later call throws.
  static const bool started = sodium_init() >= 0;
  if (!started) throw std::runtime_error("libsodium cannot start");
}

// Each costs a fraction of a millisecond: a relaxed add beside it is nothing.
std::atomic<uint64_t> hashes_made{0};
std::atomic<uint64_t> hashes_checked{0};

}  // namespace

std::string hash_password(std::string_view password) {
  start_sodium();
  hashes_made.fetch_add(1, std::memory_order_relaxed);
  char text[crypto_pwhash_STRBYTES];
  // The stored string carries the algorithm, the parameters and a fresh salt.
  if (crypto_pwhash_str_alg(text, password.data(), password.size(), kPasswordHashPasses, kPasswordHashMemoryBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("cannot hash a password (out of memory)");
  return text;
}

bool password_matches(const std::string &stored_hash, std::string_view password) {
  start_sodium();
  hashes_checked.fetch_add(1, std::memory_order_relaxed);
  // The verifier reads the parameters from the stored string itself. Any nonzero result, whether a
  // wrong password or an unreadable hash, gives false.
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

// The loads are relaxed because these are plain counts that order no other memory.
uint64_t password_hashes_made() { return hashes_made.load(std::memory_order_relaxed); }
uint64_t password_hashes_checked() { return hashes_checked.load(std::memory_order_relaxed); }

}  // namespace quintara
