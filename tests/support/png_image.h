// PngImage: a PNG file read back (through cairo), or a picture drawn in the test,
// for checks at single pixels and of the colours in an area, with what a file's
// header says about its format.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace kit {

class PngImage {
public:
    explicit PngImage(const std::string &path);
    // Takes over picture, an image surface (CAIRO_FORMAT_RGB24 or ARGB32); its
    // format() is empty.
    explicit PngImage(cairo_surface_t *picture);
    ~PngImage();
    PngImage(const PngImage &) = delete;
    PngImage &operator=(const PngImage &) = delete;

    bool valid() const { return surface != nullptr; }  // read and decoded
    int width() const;
    int height() const;
    // The colour at (x, y) as 0xRRGGBB; 0 outside the picture.
    std::uint32_t pixel(int x, int y) const;
    // How many pixels of the area (x, y, width, height) show each colour, counting
    // only those where counts(x, y) holds when it is given.
    std::map<std::uint32_t, int> colourCounts(int x, int y, int width, int height,
                                              const std::function<bool(int, int)> &counts = nullptr) const;
    // From the file's header: "PNG 720x576 8-bit RGB" (or RGBA, grey, palette...),
    // "not PNG" when the signature is missing.
    const std::string &format() const { return header; }

private:
    cairo_surface_t *surface = nullptr;
    std::string header;
};

// The number of pixels in which two pictures of one size differ; -1 when their
// sizes differ or one is not valid.
long differingPixels(const PngImage &a, const PngImage &b);

// The colour the most pixels show (of equally common ones the lowest); 0 for no
// pixels.
std::uint32_t commonestColour(const std::map<std::uint32_t, int> &counts);

}  // namespace kit
