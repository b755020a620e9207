// Colours and fonts as the skin hands them out and painters use them.
#pragma once

#include <cstdint>

#include "host/estring.h"

// A colour as 0xRRGGBB.
struct gColor {
    std::uint32_t rgb = 0;
    constexpr gColor() = default;
    constexpr gColor(std::uint32_t value) : rgb(value & 0xffffffu) {}
    constexpr bool operator==(const gColor &o) const { return rgb == o.rgb; }
    constexpr bool operator!=(const gColor &o) const { return rgb != o.rgb; }
};

struct gFont {
    eString family = "Regular";
    int pointSize = 20;
    gFont() = default;
    gFont(const eString &fontFamily, int size) : family(fontFamily), pointSize(size) {}
    bool operator==(const gFont &o) const { return family == o.family && pointSize == o.pointSize; }
};
