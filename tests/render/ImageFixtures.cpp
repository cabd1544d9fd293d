/*
 * Builds PNG and JPEG files in memory from row-major 0xAARRGGBB pixels for the render tests, and
 * writes bytes to disk. EncodePng hands libpng a write callback that appends to a vector,
 * converting each row to the samples of the chosen colour type and bit depth. EncodeJpeg uses
 * libjpeg's memory destination and copies the result into a vector.
 */
#include "ImageFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace Ov2::Test {

namespace {

// Write callback for libpng: the io pointer is the output vector passed to png_set_write_fn.
void AppendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The output is a vector, so there is nothing to flush.
void FlushPng(png_structp) {}

} // namespace

std::vector<uint8_t> EncodePng(int width, int height, int colorType, int bitDepth, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on an error, which becomes an exception.
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("png encode failed");
    png_set_write_fn(png, &out, AppendPng, FlushPng);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::map<uint32_t, int> indices;
    std::vector<png_color> palette;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (uint32_t c : argb) {
            // Palette entries drop alpha and take indices in order of first appearance: colours A,
            // B, A give palette A, B and indices 0, 1, 0.
            if (indices.emplace(c & 0xFFFFFF, static_cast<int>(palette.size())).second)
                palette.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    png_write_info(png, info);
    const int channels = colorType == 0 || colorType == 3 ? 1 : colorType == 2 ? 3 : colorType == 4 ? 2 : 4;
    const int bytesPerSample = bitDepth == 16 ? 2 : 1;
    // The spare 8 bytes keep packed writes inside the row.
    std::vector<uint8_t> row(static_cast<size_t>(width) * channels * bytesPerSample + 8);
    for (int y = 0; y < height; ++y) {
        // Packed samples are ORed into place, so every row starts from zeros.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x) {
            const uint32_t c = argb[static_cast<size_t>(y) * width + x];
            const uint8_t a = c >> 24, r = c >> 16, g = c >> 8, b = c;
            uint8_t samples[4];
            int n = 0;
            switch (colorType) {
            case 0: samples[n++] = r; break;
            case 2: samples[n++] = r; samples[n++] = g; samples[n++] = b; break;
            case 3: samples[n++] = static_cast<uint8_t>(indices[c & 0xFFFFFF]); break;
            case 4: samples[n++] = r; samples[n++] = a; break;
            default: samples[n++] = r; samples[n++] = g; samples[n++] = b; samples[n++] = a; break;
            }
            if (bitDepth < 8) {
                // Packed samples, most significant bits first; the value is scaled down.
                const int perByte = 8 / bitDepth;
                const uint8_t v = samples[0] >> (8 - bitDepth);
                // With bit depth 2, four samples share a byte: x = 5 goes to row[1] with shift 8 -
                // 2 * 2 = 4, holding the top 2 bits of the sample.
                const int shift = 8 - bitDepth * (x % perByte + 1);
                row[x / perByte] |= static_cast<uint8_t>(v << shift);
            } else {
                for (int i = 0; i < n; ++i) {
                    // A 16-bit sample repeats the byte high and low, so 0x80 becomes 0x8080 and
                    // full scale stays full scale.
                    if (bytesPerSample == 2) {
                        row[(x * channels + i) * 2] = samples[i];
                        row[(x * channels + i) * 2 + 1] = samples[i];
                    } else {
                        row[x * channels + i] = samples[i];
                    }
                }
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> EncodeJpeg(int width, int height, bool grey, const std::vector<uint32_t>& argb, int quality,
                                bool progressive)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and sets its size once compression finishes; it is copied out
    // and freed below.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set before it and the
    // quality after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    // Each jpeg_write_scanlines call advances next_scanline by one row, which ends the loop.
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            const uint32_t c = argb[static_cast<size_t>(y) * width + x];
            if (grey) {
                row[x] = uint8_t(c >> 16);
            } else {
                row[x * 3] = uint8_t(c >> 16);
                row[x * 3 + 1] = uint8_t(c >> 8);
                row[x * 3 + 2] = uint8_t(c);
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Opening the stream replaces any existing file, and the bytes are written unchanged in binary
    // mode.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace Ov2::Test
