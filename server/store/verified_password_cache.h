// Passwords already checked against a user's stored hash, remembered in
// memory only as keyed BLAKE2b fingerprints (the key is made at random for
// each run), so that a box's reports after its first cost no Argon2id work.
// A wrong password is remembered beside the right one, never in its place:
// a box that keeps sending the same wrong password costs one hash, not one
// per report, and a guesser cannot make the owner's next report pay a hash.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace quintara {

class VerifiedPasswordCache {
 public:
  explicit VerifiedPasswordCache(size_t max_users = 1 << 20);

  // True or false when this password was checked for this user before.
  std::optional<bool> lookup(std::string_view user, std::string_view password) const;
  void remember(std::string_view user, std::string_view password, bool matches);
  // After the operator changed users behind the server's back (a password
  // reset, a rename, a deletion): every password is checked again.
  void forget_all() { entries_.clear(); }

 private:
  using Fingerprint = std::array<uint8_t, 16>;
  struct Entry {
    std::optional<Fingerprint> right;
    std::optional<Fingerprint> wrong;  // the last wrong one checked
  };
  uint64_t user_key(std::string_view user) const;
  Fingerprint fingerprint(std::string_view user, std::string_view password) const;

  size_t max_users_;
  std::array<uint8_t, 32> key_;
  std::unordered_map<uint64_t, Entry> entries_;
};

}  // namespace quintara
