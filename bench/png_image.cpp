/*
 * Holds a picture as one row-by-row array of RGB pixels and builds the whole PNG in memory before
 * writing it out. Lines and fills reach the pixels through blend, which does the clipping, so
 * callers may draw past the edges. On writing, the pixels become rows with a filter byte in front,
 * go into a zlib stream, and are framed as chunks with length and checksum.
 */
#include "png_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace velk::bench {
namespace {

uint32_t crc32(const uint8_t *data, std::size_t n, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Inverted here and again on return, so an earlier result passed in as crc carries the sum on
    // over further bytes.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putBig32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts data alone, while the checksum also covers the four type bytes, hence the
// joined copy.
void chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data) {
    putBig32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBig32(out, crc32(typed.data(), typed.size()));
}

// A zlib stream of stored blocks.
std::vector<uint8_t> storedZlib(const std::vector<uint8_t> &raw) {
    std::vector<uint8_t> z{0x78, 0x01};
    constexpr std::size_t kBlock = 65535;
    std::size_t at = 0;
    // Runs once even for empty input, so the stream still gets a final block. 70000 bytes give a
    // block of 65535 with flag 0, then one of 4465 with flag 1.
    do {
        const std::size_t n = std::min(kBlock, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        // Reducing at every byte keeps both sums below 65521, so each fits its 16-bit half of the
        // result.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(z, (b << 16) | a);
    return z;
}

}  // namespace

PngImage::PngImage(int width, int height, Rgb background)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, background) {}

void PngImage::blend(int x, int y, Rgb c, double opacity) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Rgb &p = pixels_[static_cast<std::size_t>(y) * width_ + x];
    // With opacity from 0 to 1 the result stays between the two values: 200 over 100 at 0.25 gives
    // 125.
    auto mix = [opacity](uint8_t under, uint8_t over) {
        return static_cast<uint8_t>(std::lround(under + (over - under) * opacity));
    };
    p = {mix(p.r, c.r), mix(p.g, c.g), mix(p.b, c.b)};
}

void PngImage::line(double x0, double y0, double x1, double y1, Rgb c, double opacity, int thickness) {
    const double steps = std::max({std::fabs(x1 - x0), std::fabs(y1 - y0), 1.0});
    int lastX = -1, lastY = -1;
    for (int i = 0; i <= static_cast<int>(steps); ++i) {
        const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * i / steps));
        const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * i / steps));
        // Two steps can round to the same pixel, as from (0, 0) to (0.4, 0); skipping the repeat
        // keeps a translucent colour from being blended there twice.
        if (x == lastX && y == lastY) continue;
        lastX = x;
        lastY = y;
        // Thickness 3 covers rows y-1 to y+1, thickness 2 rows y-1 and y.
        for (int d = 0; d < thickness; ++d) blend(x, y + d - thickness / 2, c, opacity);
    }
}

// x1 and y1 are exclusive, so an end at or before its start fills nothing.
void PngImage::fill(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) blend(x, y, c, 1);
}

bool PngImage::write(const std::string &path) const {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(height_) * (1 + 3 * width_));
    for (int y = 0; y < height_; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width_; ++x) {
            const Rgb &p = pixels_[static_cast<std::size_t>(y) * width_ + x];
            raw.insert(raw.end(), {p.r, p.g, p.b});
        }
    }
    std::vector<uint8_t> header;
    putBig32(header, static_cast<uint32_t>(width_));
    putBig32(header, static_cast<uint32_t>(height_));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace

    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", storedZlib(raw));
    chunk(file, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

}  // namespace velk::bench
