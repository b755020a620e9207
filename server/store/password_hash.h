// Salted password hashes for the users table: Argon2id through libsodium, in
// its self-describing text form ("$argon2id$v=19$m=64,t=2,p=1$salt$hash"), so
// that hashes made with other parameters stay verifiable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quintara {

// Argon2id with 2 passes over 64 KiB: about 0.2 ms per hash on one core. A
// million boxes need every user's password checked once after each start of
// the server (later checks hit the cache of verified passwords), and at that
// cost the first ten minutes after a start spend well under a fifth of one
// core on it, while a leaked database still costs a guesser an Argon2id
// computation per guess and per user.
constexpr unsigned long long kPasswordHashPasses = 2;
constexpr size_t kPasswordHashMemoryBytes = 64 * 1024;

// Throws std::runtime_error when libsodium cannot start or hash.
std::string hash_password(std::string_view password);

bool password_matches(const std::string &stored_hash, std::string_view password);

// Argon2id computations since the process started, for the metrics: hashes
// made for new passwords, and passwords checked against a stored hash.
uint64_t password_hashes_made();
uint64_t password_hashes_checked();

}  // namespace quintara
