// Milliseconds on the steady clock: what the kit's waits and deadlines count in.
#pragma once

#include <chrono>

namespace kit {

inline long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kit
