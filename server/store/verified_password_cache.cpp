// In-memory cache of checked passwords, by keyed fingerprint.
#include "store/verified_password_cache.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace quintara {

// libsodium must start before random bytes can be drawn; the fresh key makes the fingerprints
// meaningless outside this object.
VerifiedPasswordCache::VerifiedPasswordCache(size_t max_users) : max_users_(max_users) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  randombytes_buf(key_.data(), key_.size());
}

// Two user names with the same 8-byte key share one entry, but their fingerprints include the
// name, so a lookup for the other name finds no match.
uint64_t VerifiedPasswordCache::user_key(std::string_view user) const {
  uint8_t digest[8];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(user.data()), user.size(),
                     key_.data(), key_.size());
  uint64_t key;
  std::memcpy(&key, digest, sizeof key);
  return key;
}

VerifiedPasswordCache::Fingerprint VerifiedPasswordCache::fingerprint(std::string_view user,
                                                                      std::string_view password) const {
  // The user name's length first, so that no other split of the same bytes
  // gives the same input.
  std::string input = std::to_string(user.size()) + ":";
  input.append(user).append(password);
  Fingerprint out;
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char *>(input.data()), input.size(),
                     key_.data(), key_.size());
  // Wipes the copy of the clear password before the string frees its memory.
  sodium_memzero(input.data(), input.size());
  return out;
}

// A password that matches neither stored fingerprint gives no answer, so it gets a full check.
std::optional<bool> VerifiedPasswordCache::lookup(std::string_view user, std::string_view password) const {
  auto found = entries_.find(user_key(user));
  if (found == entries_.end()) return std::nullopt;
  Fingerprint checked = fingerprint(user, password);
  if (found->second.right == checked) return true;
  if (found->second.wrong == checked) return false;
  return std::nullopt;
}

void VerifiedPasswordCache::remember(std::string_view user, std::string_view password, bool matches) {
  // Full means the whole map is emptied, even when this user already has an entry.
  if (entries_.size() >= max_users_) entries_.clear();  // rare; the next reports check again
  // Only the slot for this outcome is replaced; the other fingerprint stays.
  Entry &entry = entries_[user_key(user)];
  (matches ? entry.right : entry.wrong) = fingerprint(user, password);
}

}  // namespace quintara
