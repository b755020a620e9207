// The icon drawn pixel by pixel into an ICO container (a BMP without its file
// header, twice as tall to make room for the unused 1-bit mask).
#include "render/favicon.h"

#include <cstdint>
#include <string>

namespace quintara {
namespace {

constexpr int kSide = 32;
constexpr int kCorner = 5;  // the tile's rounded corners, in pixels

struct Colour {
  uint8_t red, green, blue, alpha;
};

constexpr Colour kClear{0, 0, 0, 0};
constexpr Colour kTile{0x1b, 0x1f, 0x24, 0xff};  // the pages' ink
// The plot's three kinds of bar: a boot, the record, the running boot.
struct Bar {
  int left, right, top;
  Colour colour;
};
constexpr Bar kBars[] = {{6, 11, 15, {0x7a, 0x8d, 0xa3, 0xff}},
                         {13, 18, 6, {0xd9, 0x82, 0x2b, 0xff}},
                         {20, 25, 12, {0x2e, 0x9e, 0x5b, 0xff}}};
constexpr int kBarsBottom = 26;  // rows from the top, exclusive

bool outside_corner(int x, int y) {
  int dx = x < kCorner ? kCorner - x : x >= kSide - kCorner ? x - (kSide - kCorner - 1) : 0;
  int dy = y < kCorner ? kCorner - y : y >= kSide - kCorner ? y - (kSide - kCorner - 1) : 0;
  return dx > 0 && dy > 0 && dx * dx + dy * dy > kCorner * kCorner;
}

Colour pixel(int x, int y) {  // y from the top
  if (outside_corner(x, y)) return kClear;
  for (const Bar &bar : kBars)
    if (x >= bar.left && x <= bar.right && y >= bar.top && y < kBarsBottom) return bar.colour;
  return kTile;
}

void put16(std::string &out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8 & 0xff));
}

void put32(std::string &out, uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

std::string draw() {
  constexpr uint32_t kHeaderBytes = 6 + 16;  // the directory and its one entry
  constexpr uint32_t kInfoBytes = 40;        // BITMAPINFOHEADER
  constexpr uint32_t kPixelBytes = kSide * kSide * 4;
  constexpr uint32_t kMaskBytes = kSide * (kSide / 8);  // rows of 1-bit pixels, 4-byte aligned at this size
  std::string out;
  put16(out, 0), put16(out, 1), put16(out, 1);  // reserved, an icon, one picture
  out.push_back(static_cast<char>(kSide)), out.push_back(static_cast<char>(kSide));
  out.push_back(0), out.push_back(0);  // no palette, reserved
  put16(out, 1), put16(out, 32);       // planes, bits per pixel
  put32(out, kInfoBytes + kPixelBytes + kMaskBytes);
  put32(out, kHeaderBytes);

  put32(out, kInfoBytes), put32(out, kSide), put32(out, 2 * kSide);
  put16(out, 1), put16(out, 32);
  put32(out, 0), put32(out, kPixelBytes + kMaskBytes);  // uncompressed
  put32(out, 0), put32(out, 0), put32(out, 0), put32(out, 0);
  for (int row = kSide - 1; row >= 0; --row)  // bottom-up, blue green red alpha
    for (int x = 0; x < kSide; ++x) {
      Colour c = pixel(x, row);
      out.push_back(static_cast<char>(c.blue)), out.push_back(static_cast<char>(c.green));
      out.push_back(static_cast<char>(c.red)), out.push_back(static_cast<char>(c.alpha));
    }
  out.append(kMaskBytes, '\0');  // the alpha channel decides; the mask shows everything
  return out;
}

}  // namespace

std::string_view favicon_ico() {
  static const std::string icon = draw();
  return icon;
}

}  // namespace quintara
