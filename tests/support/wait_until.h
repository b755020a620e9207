// waitUntil: for tests that wait on what another process or thread does, a
// condition asked again and again until it holds or the time is up.
#pragma once

#include <functional>

namespace kit {

// Asks the condition at once and then every pollMs until it holds (true) or
// timeoutMs have passed without it holding (false). The last ask comes at the
// deadline, so a condition that holds by then is never missed.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int pollMs = 20);

}  // namespace kit
