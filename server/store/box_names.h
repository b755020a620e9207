// The public name of a box on the web: random, given at its first report and
// kept, so its pages have a stable address that tells nothing of its MAC.
// (A keyed hash of the MAC would have to be stored and indexed all the same to
// find the box again, and whoever learnt the key could try the few million
// MACs of a vendor against it; a random name carries nothing to find.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quintara {

constexpr size_t kBoxNameLength = 12;  // characters of 5 random bits each: 60 bits

// Throws std::runtime_error when the system gives no random bytes.
std::string new_box_name();

}  // namespace quintara
