// An RGB picture written as a PNG file, with nothing but the C++ library:
// the pixel rows go into zlib's stored (uncompressed) blocks, which every
// PNG reader takes. Enough for the benchmarks' plots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velk::bench {

struct Rgb {
    uint8_t r, g, b;
};

class PngImage {
public:
    PngImage(int width, int height, Rgb background);

    int width() const { return width_; }
    int height() const { return height_; }
    // Outside the picture: nothing drawn.
    void blend(int x, int y, Rgb colour, double opacity);
    // A line `thickness` pixels wide from (x0, y0) to (x1, y1).
    void line(double x0, double y0, double x1, double y1, Rgb colour, double opacity = 1, int thickness = 1);
    void fill(int x0, int y0, int x1, int y1, Rgb colour);

    // false when the file cannot be written.
    bool write(const std::string &path) const;

private:
    int width_, height_;
    std::vector<Rgb> pixels_;
};

}  // namespace velk::bench
