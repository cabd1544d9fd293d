// Comparing two pictures (0xAARRGGBB rows) channel by channel, and writing
// both and their difference as PNG files when they differ.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace test {

// Result of ComparePixels: same turns false once any pixel fails, and x, y name the first pixel in
// row order with the largest failing difference, or stay -1 when none fails.
struct PixelDifference {
    bool same = true;
    int largest = 0; // the largest difference of one channel that was not accepted
    int x = -1;
    int y = -1;
    std::string Describe() const
    {
        return "largest difference " + std::to_string(largest) + " at (" + std::to_string(x) + ", " +
               std::to_string(y) + ")";
    }
};

// Largest absolute difference over the bytes that mask keeps; e.g. a=0xFF102030 and b=0xFF10201A
// with the full mask give 0x30 - 0x1A = 22.
inline int ChannelDifference(uint32_t a, uint32_t b, uint32_t mask)
{
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        if ((mask >> shift) & 0xFF)
            largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return largest;
}

// Channels outside mask are ignored. With edgeSlack a pixel beyond the
// tolerance still passes when a neighbour of it in the other picture is
// within the tolerance (an edge that falls one pixel apart).
inline PixelDifference ComparePixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width,
                                     int height, int tolerance, bool edgeSlack, uint32_t mask = 0xFFFFFFFFu)
{
    PixelDifference result;
    // Mismatched sizes count as a failure at the maximum difference 255, with no position.
    if (a.size() != b.size() || a.size() != size_t(width) * height) {
        result.same = false;
        result.largest = 255;
        return result;
    }
    auto at = [width](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * width + x]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int d = ChannelDifference(at(a, x, y), at(b, x, y), mask);
            if (d <= tolerance)
                continue;
            bool accepted = false;
            // The edgeSlack condition sits in the outer loop's test, so without it no neighbour is
            // tried.
            for (int dy = -1; dy <= 1 && edgeSlack && !accepted; ++dy)
                for (int dx = -1; dx <= 1 && !accepted; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    // Both directions are tried, a's pixel against b's neighbour and b's pixel
                    // against a's neighbour, so an edge shifted either way passes.
                    accepted = ChannelDifference(at(a, x, y), at(b, nx, ny), mask) <= tolerance ||
                               ChannelDifference(at(b, x, y), at(a, nx, ny), mask) <= tolerance;
                }
            if (accepted)
                continue;
            result.same = false;
            if (d > result.largest) {
                result.largest = d;
                result.x = x;
                result.y = y;
            }
        }
    return result;
}

// Failures are silent: nothing is reported when the file cannot be opened or written.
inline void WritePng(const std::string& path, const std::vector<uint32_t>& argb, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by a longjmp back to here, which then frees its structures and closes
    // the file; a failed create also returns without writing.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libpng takes the bytes R, G, B, A for each pixel, so each 0xAARRGGBB word is unpacked with
    // alpha moved last.
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = argb[size_t(y) * width + x];
            row[4 * x] = uint8_t(p >> 16);
            row[4 * x + 1] = uint8_t(p >> 8);
            row[4 * x + 2] = uint8_t(p);
            row[4 * x + 3] = uint8_t(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Writes <stem>-a.png, <stem>-b.png and <stem>-diff.png (each channel's
// difference, opaque, scaled up 16 times); returns the stem.
inline std::string WriteComparison(const std::string& stem, const std::vector<uint32_t>& a,
                                   const std::vector<uint32_t>& b, int width, int height)
{
    WritePng(stem + "-a.png", a, width, height);
    WritePng(stem + "-b.png", b, width, height);
    // The diff is sized to a; when b is shorter the remaining pixels stay 0, which is fully
    // transparent black.
    std::vector<uint32_t> diff(a.size());
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        uint32_t p = 0xFF000000u;
        // Only the three colour channels are compared; each difference is scaled by 16 and capped
        // at 255, so 1 shows as 16 and 16 or more as full, while alpha is forced opaque.
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
            p |= uint32_t(std::min(255, d * 16)) << shift;
        }
        diff[i] = p;
    }
    WritePng(stem + "-diff.png", diff, width, height);
    return stem;
}

} // namespace test
