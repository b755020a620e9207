// Reading PNG files with cairo; the header by hand, since cairo converts every
// format it reads.
#include "support/png_image.h"

#include <algorithm>
#include <cairo.h>
#include <fstream>
#include <iterator>

namespace kit {

namespace {

std::string describeHeader(const std::string &path)
{
    // Reads 33 bytes: the 8-byte PNG signature, the IHDR chunk's length and type, its 13 data
    // bytes and its CRC.
    std::ifstream in(path, std::ios::binary);
    std::string bytes(33, '\0');
    in.read(&bytes[0], 33);
    if (in.gcount() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return "not PNG";
    // A big-endian 32-bit value. For example, bytes 00 00 02 D0 give 720.
    auto big32 = [&](size_t at) {
        return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
    };
    // Indexed by the PNG colour type. Types 1 and 5 are unused and show "?", as does any type
    // above 6. For example, depth 8 and type 2 give "PNG 720x576 8-bit RGB".
    static const char *const kinds[] = {"grey", "?", "RGB", "palette", "grey+alpha", "?", "RGBA"};
    int depth = std::uint8_t(bytes[24]), kind = std::uint8_t(bytes[25]);
    return "PNG " + std::to_string(big32(16)) + "x" + std::to_string(big32(20)) + " " + std::to_string(depth) +
           "-bit " + (kind < 7 ? kinds[kind] : "?");
}

}  // namespace

// The header is described independently of cairo, so format() is filled in even when decoding
// fails. On failure the error surface is destroyed and surface stays null, so valid() is false.
PngImage::PngImage(const std::string &path) : header(describeHeader(path))
{
    cairo_surface_t *read = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(read) == CAIRO_STATUS_SUCCESS)
        surface = read;
    else
        cairo_surface_destroy(read);
}

PngImage::PngImage(cairo_surface_t *picture) : surface(picture)
{
    // Flushing completes pending drawing before pixel() reads the surface's data directly.
    cairo_surface_flush(surface);
}

PngImage::~PngImage()
{
    if (surface)
        cairo_surface_destroy(surface);
}

int PngImage::width() const
{
    return surface ? cairo_image_surface_get_width(surface) : 0;
}

int PngImage::height() const
{
    return surface ? cairo_image_surface_get_height(surface) : 0;
}

std::uint32_t PngImage::pixel(int x, int y) const
{
    if (!surface || x < 0 || y < 0 || x >= width() || y >= height())
        return 0;
    // Rows lie stride bytes apart, and the stride may exceed width times 4.
    const unsigned char *row =
        cairo_image_surface_get_data(surface) + size_t(y) * size_t(cairo_image_surface_get_stride(surface));
    // The mask drops the top byte of the native-order word, leaving 0xRRGGBB.
    return reinterpret_cast<const std::uint32_t *>(row)[x] & 0xffffffu;
}

std::map<std::uint32_t, int> PngImage::colourCounts(int x, int y, int width, int height,
                                                    const std::function<bool(int, int)> &counts) const
{
    std::map<std::uint32_t, int> colours;
    // Pixels of the area that fall outside the picture count as colour 0, because pixel() returns
    // 0 for them.
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column)
            if (!counts || counts(column, row))
                ++colours[pixel(column, row)];
    return colours;
}

long differingPixels(const PngImage &a, const PngImage &b)
{
    // Any other mismatch is not checked; each of the pictures' pixels is compared as 0xRRGGBB.
    if (!a.valid() || !b.valid() || a.width() != b.width() || a.height() != b.height())
        return -1;
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++differing;
    return differing;
}

std::uint32_t commonestColour(const std::map<std::uint32_t, int> &counts)
{
    // max_element keeps the first of equal maxima, and the map runs in ascending colour order, so
    // the lowest colour wins a tie. An empty map gives end(), which yields 0.
    auto most = std::max_element(counts.begin(), counts.end(),
                                 [](const auto &a, const auto &b) { return a.second < b.second; });
    return most == counts.end() ? 0 : most->first;
}

}  // namespace kit
