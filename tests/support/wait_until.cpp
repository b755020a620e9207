// Asking a condition until it holds or the time is up.
#include "support/wait_until.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/now_ms.h"

namespace kit {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int pollMs)
{
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        if (condition())
            return true;
        long long left = deadline - nowMs();
        if (left <= 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(pollMs, left)));
    }
}

}  // namespace kit
