// Decimal text of the statistics document to a 32-bit number, held at the
// limits instead of wrapping, since the server's numbers are not trusted.
#include "decimal_text.h"

#include <climits>
#include <cstdlib>

int decimalTextToInt(const eString &text)
{
    // strtol saturates at the limits of long; the clamp brings that to 32 bits.
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}
