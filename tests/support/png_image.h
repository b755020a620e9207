// PngImage: a PNG file read back for checks at single pixels (through cairo),
// with what its header says about its format.
#pragma once

#include <cstdint>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace kit {

class PngImage {
public:
    explicit PngImage(const std::string &path);
    ~PngImage();
    PngImage(const PngImage &) = delete;
    PngImage &operator=(const PngImage &) = delete;

    bool valid() const { return surface != nullptr; }  // read and decoded
    int width() const;
    int height() const;
    // The colour at (x, y) as 0xRRGGBB; 0 outside the picture.
    std::uint32_t pixel(int x, int y) const;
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

}  // namespace kit
