/*
 * Loads PNG and JPEG images through libpng and libjpeg, from a file in storage or from bytes held
 * in memory. Open reads the bytes, detects the format from the leading bytes and decodes only the
 * header to learn the size. Decode then decodes the whole image into a Decoded record of palette,
 * grey, RGB or ARGB rows, and fails if its size differs from the header's. PixelAt turns any
 * layout into 0xAARRGGBB; ReadPixels, CopyRect and BuildMaskData build on it. Close drops all
 * decoded state and, for a file source, the bytes; the destructor calls it.
 */
#include "engine/render/ImageLoader.h"

#include "engine/core/base/Storage.h"
#include "engine/render/ImageData.h"
#include "engine/render/PixelOps.h"
#include "engine/scene/MaskData.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace Ov2 {

namespace {

using Decoded = ImageLoader::Decoded;
using Layout = ImageLoader::Layout;

// Rejects empty sizes, either side over kMaxSide and areas over kMaxPixels; int64_t keeps the
// product of two large sides from overflowing.
bool SizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= ImageLoader::kMaxSide && height <= ImageLoader::kMaxSide &&
           width * height <= ImageLoader::kMaxPixels;
}

// ---- PNG ------------------------------------------------------------------

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void PngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Compared against the remaining bytes so that position plus count cannot overflow; a short
    // read raises a libpng error, which jumps back to RunPng.
    if (count > source->size - source->position)
        png_error(png, "read past the end of the data");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

[[noreturn]] void PngError(png_structp png, png_const_charp)
{
    // A libpng error handler must not return, so it jumps back to the setjmp in RunPng.
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Everything that a longjmp out of libpng must leave in a defined state
// lives here, outside the function that calls setjmp.
struct PngJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSource source{};
    std::vector<png_bytep> rows;
    // Runs on every exit from DecodePng, including after a longjmp, because the job lives in the
    // caller's frame rather than in RunPng's.
    ~PngJob() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

bool RunPng(PngJob& job, bool headerOnly, Decoded& out)
{
    // A libpng error lands here with a nonzero value and fails the decode; out may then hold a
    // partial result.
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    png_set_read_fn(job.png, &job.source, PngRead);
    png_read_info(job.png, job.info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(job.png, job.info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // png_set_user_limits bounds each side, but the area limit is only checked here.
    if (!SizeAllowed(width, height))
        return false;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    // The header pass stops here, having filled only width and height.
    if (headerOnly)
        return true;

    // 16-bit samples are cut to 8, so every layout has one byte per channel.
    if (bitDepth == 16)
        png_set_strip_16(job.png);
    switch (colorType) {
    case PNG_COLOR_TYPE_PALETTE: {
        // Packing spreads 1-, 2- and 4-bit indices to one byte each.
        png_set_packing(job.png);
        out.layout = Layout::Palette;
        out.bytesPerPixel = 1;
        // The palette always has 256 entries, so any index byte stays inside it; entries the file
        // lacks stay zero.
        out.palette.assign(256 * 3, 0);
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(job.png, job.info, &palette, &count) & PNG_INFO_PLTE) {
            for (int i = 0; i < count && i < 256; ++i) {
                out.palette[i * 3] = palette[i].red;
                out.palette[i * 3 + 1] = palette[i].green;
                out.palette[i * 3 + 2] = palette[i].blue;
            }
        }
        break;
    }
    case PNG_COLOR_TYPE_GRAY:
        if (bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(job.png);
        out.layout = Layout::Grey;
        out.bytesPerPixel = 1;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // Grey with alpha becomes RGB, and the alpha moves ahead of the colour, giving the A,R,G,B
        // byte order that Argb means.
        png_set_gray_to_rgb(job.png);
        png_set_swap_alpha(job.png);
        out.layout = Layout::Argb;
        out.bytesPerPixel = 4;
        break;
    case PNG_COLOR_TYPE_RGB:
        out.layout = Layout::Rgb;
        out.bytesPerPixel = 3;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        png_set_swap_alpha(job.png);
        out.layout = Layout::Argb;
        out.bytesPerPixel = 4;
        break;
    default:
        return false;
    }
    // libpng deinterlaces interlaced images during png_read_image.
    png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    const size_t rowBytes = static_cast<size_t>(width) * out.bytesPerPixel;
    // The row size after the transforms must match the layout chosen above, e.g. 3 bytes per pixel
    // for RGB; any other size fails rather than write past a row.
    if (png_get_rowbytes(job.png, job.info) != rowBytes)
        return false;
    out.pixels.assign(rowBytes * height, 0);
    // The row pointers point into out.pixels and live in the job, outside the setjmp frame.
    job.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        job.rows[y] = out.pixels.data() + y * rowBytes;
    png_read_image(job.png, job.rows.data());
    png_read_end(job.png, nullptr);
    return true;
}

bool DecodePng(const std::vector<uint8_t>& bytes, bool headerOnly, Decoded& out)
{
    PngJob job;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!job.png)
        return false;
    job.info = png_create_info_struct(job.png);
    if (!job.info)
        return false;
    // Sides above kMaxSide are rejected by libpng while it reads the header, and chunk allocations
    // are capped too.
    png_set_user_limits(job.png, ImageLoader::kMaxSide, ImageLoader::kMaxSide);
    png_set_chunk_malloc_max(job.png, ImageLoader::kMaxPngChunkBytes);
    // libpng only warns about an ancillary chunk above that size and then
    // allocates it whole, so the ancillary chunks the loader has no use for
    // (all but tRNS: text, profiles, metadata, unknown ones) are skipped.
    png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // The reader works on the caller's bytes in place, so they must outlive the decode.
    job.source = {bytes.data(), bytes.size(), 0};
    return RunPng(job, headerOnly, out);
}

// ---- JPEG -----------------------------------------------------------------

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    bool damaged;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
    // The JpegErrors struct starts with the error manager, so info->err also addresses the jump
    // buffer beside it.
    longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings stay silent; the ones that mean missing or damaged image data
// make the decode fail once it ends.
void JpegMessage(j_common_ptr info, int level)
{
    // Negative levels are warnings.
    if (level < 0) {
        const int code = info->err->msg_code;
        if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)
            reinterpret_cast<JpegErrors*>(info->err)->damaged = true;
    }
}

// Stops a file of more scans than allowed; libjpeg calls this while it
// reads the scans.
void JpegProgress(j_common_ptr info)
{
    // Once the scan number passes kMaxJpegScans, error_exit jumps out and the decode fails.
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > ImageLoader::kMaxJpegScans)
        info->err->error_exit(info);
}

struct JpegJob {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    jpeg_progress_mgr progress{};
    bool created = false;
    // Destroys the decompressor only if it was created, so a jump that came before creation is
    // also handled.
    ~JpegJob()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

bool RunJpeg(JpegJob& job, const std::vector<uint8_t>& bytes, bool headerOnly, Decoded& out)
{
    // Every libjpeg error lands here through JpegErrorExit and fails the decode.
    if (setjmp(job.errors.jump))
        return false;
    jpeg_create_decompress(&job.info);
    job.created = true;
    // Beyond this libjpeg asks for a backing store, which it lacks, and fails.
    job.info.mem->max_memory_to_use = ImageLoader::kMaxJpegWorkBytes;
    job.progress.progress_monitor = JpegProgress;
    job.info.progress = &job.progress;
    // The bytes are read in place and must outlive the decode.
    jpeg_mem_src(&job.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&job.info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (!SizeAllowed(job.info.image_width, job.info.image_height))
        return false;
    out.width = static_cast<int>(job.info.image_width);
    out.height = static_cast<int>(job.info.image_height);
    if (headerOnly)
        return true;
    // Only one- and three-component images are decoded; any other count, such as four, fails.
    if (job.info.num_components == 1) {
        job.info.out_color_space = JCS_GRAYSCALE;
        out.layout = Layout::Grey;
        out.bytesPerPixel = 1;
    } else if (job.info.num_components == 3) {
        job.info.out_color_space = JCS_RGB;
        out.layout = Layout::Rgb;
        out.bytesPerPixel = 3;
    } else {
        return false;
    }
    jpeg_start_decompress(&job.info);
    // Checked after the start call, because the output component count is only settled then.
    if (job.info.output_components != out.bytesPerPixel)
        return false;
    const size_t rowBytes = static_cast<size_t>(out.width) * out.bytesPerPixel;
    out.pixels.assign(rowBytes * out.height, 0);
    while (job.info.output_scanline < job.info.output_height) {
        // Each scanline is read straight into its place in out.pixels.
        JSAMPROW row = out.pixels.data() + job.info.output_scanline * rowBytes;
        if (jpeg_read_scanlines(&job.info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(&job.info);
    // A decode that completes still fails if a warning marked the data as missing or damaged.
    return !job.errors.damaged;
}

bool DecodeJpeg(const std::vector<uint8_t>& bytes, bool headerOnly, Decoded& out)
{
    JpegJob job;
    // The error handlers are installed before RunJpeg, so its setjmp catches errors from the first
    // libjpeg call on.
    job.info.err = jpeg_std_error(&job.errors.manager);
    job.errors.manager.error_exit = JpegErrorExit;
    job.errors.manager.emit_message = JpegMessage;
    return RunJpeg(job, bytes, headerOnly, out);
}

} // namespace

ImageLoader::ImageLoader(const std::string& fileName, int storageMode)
    : m_FileName(fileName), m_StorageMode(storageMode)
{
}

// Memory source: the bytes are kept for the loader's life and survive Close.
ImageLoader::ImageLoader(const std::string& fileName, std::vector<uint8_t> bytes)
    : m_FileName(fileName), m_FromMemory(true), m_Bytes(std::move(bytes))
{
}

ImageLoader::~ImageLoader()
{
    Close();
}

ImageLoader::Format ImageLoader::DetectFormat(const uint8_t* data, size_t size)
{
    // Accepts the PNG signature in the first four bytes, or the JPEG start-of-image marker with a
    // JFIF or Exif tag at offset 6; anything else is Unknown.
    if (size >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
        return Format::Png;
    if (size >= 11 && data[0] == 0xFF && data[1] == 0xD8 &&
        (std::memcmp(data + 6, "JFIF", 4) == 0 || std::memcmp(data + 6, "Exif", 4) == 0))
        return Format::Jpeg;
    return Format::Unknown;
}

bool ImageLoader::ReadSource()
{
    // Memory sources are never read again; an empty buffer counts as missing.
    if (m_FromMemory)
        return !m_Bytes.empty();
    m_Bytes.clear();
    MemoryBuffer buffer;
    if (!ReadFile(m_FileName, buffer, m_StorageMode))
        return false;
    m_Bytes.assign(buffer.GetData(), buffer.GetData() + buffer.GetSize());
    return !m_Bytes.empty();
}

bool ImageLoader::Open()
{
    if (m_Opened)
        return true;
    // m_SourceMissing separates a missing or empty source from undecodable bytes; both return
    // false.
    m_SourceMissing = false;
    if (!ReadSource()) {
        Close();
        m_SourceMissing = true;
        return false;
    }
    m_Format = DetectFormat(m_Bytes.data(), m_Bytes.size());
    Decoded header;
    bool ok = false;
    // An Unknown format leaves ok false, so Open fails.
    if (m_Format == Format::Png)
        ok = DecodePng(m_Bytes, true, header);
    else if (m_Format == Format::Jpeg)
        ok = DecodeJpeg(m_Bytes, true, header);
    // Only the header has been decoded, so Open stays cheap and GetDimensions needs no pixel data.
    if (!ok) {
        Close();
        return false;
    }
    m_Width = header.width;
    m_Height = header.height;
    m_Opened = true;
    return true;
}

bool ImageLoader::Decode()
{
    if (m_Decoded)
        return true;
    if (!Open())
        return false;
    Decoded image;
    // Open succeeded, so m_Format is PNG or JPEG here.
    const bool ok = m_Format == Format::Png ? DecodePng(m_Bytes, false, image) : DecodeJpeg(m_Bytes, false, image);
    // A full decode whose size differs from the header's resets the loader and fails.
    if (!ok || image.width != m_Width || image.height != m_Height) {
        Close();
        return false;
    }
    m_Image = std::move(image);
    m_Decoded = true;
    return true;
}

bool ImageLoader::Close()
{
    m_Decoded = false;
    m_Opened = false;
    m_Format = Format::Unknown;
    m_Width = m_Height = 0;
    m_Image = Decoded();
    // File bytes are freed completely because Open reads them again; memory bytes are the only
    // copy and stay.
    if (!m_FromMemory) {
        m_Bytes.clear();
        m_Bytes.shrink_to_fit();
    }
    return true;
}

bool ImageLoader::IsSameSource(const Loader& other) const
{
    auto* image = dynamic_cast<const ImageLoader*>(&other);
    // Two loaders share a source when name, storage mode and source kind match; the bytes
    // themselves are not compared.
    return image && image->m_FileName == m_FileName && image->m_StorageMode == m_StorageMode &&
           image->m_FromMemory == m_FromMemory;
}

bool ImageLoader::GetDimensions(int& width, int& height)
{
    if (!Open())
        return false;
    width = m_Width;
    height = m_Height;
    return true;
}

uint32_t ImageLoader::PixelAt(int x, int y) const
{
    // Expects a decoded image and coordinates inside it; e.g. x 2, y 1, width 10 and RGB give byte
    // offset (1*10+2)*3 = 36.
    const uint8_t* p = m_Image.pixels.data() +
                       (static_cast<size_t>(y) * m_Image.width + x) * static_cast<size_t>(m_Image.bytesPerPixel);
    switch (m_Image.layout) {
    case Layout::Palette: {
        // Each palette byte indexes a 3-byte entry, and palette pixels are always opaque.
        const uint8_t* c = &m_Image.palette[p[0] * 3];
        return 0xFF000000u | (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2];
    }
    case Layout::Grey:
        return 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[0]) << 8) | p[0];
    case Layout::Rgb:
        return 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    case Layout::Argb:
        // Argb rows store A,R,G,B, so the bytes map straight onto 0xAARRGGBB.
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    return 0;
}

bool ImageLoader::ReadPixels(std::vector<uint32_t>& pixels) const
{
    if (!m_Decoded)
        return false;
    // Pixels come out row by row as 0xAARRGGBB.
    pixels.resize(static_cast<size_t>(m_Image.width) * static_cast<size_t>(m_Image.height));
    auto out = pixels.begin();
    for (int y = 0; y < m_Image.height; ++y)
        for (int x = 0; x < m_Image.width; ++x)
            *out++ = PixelAt(x, y);
    return true;
}

bool ImageLoader::CopyRect(int sourceX, int sourceY, int width, int height, ImageData& texture, int destinationX,
                           int destinationY, bool pad, bool alphaOnly, uint32_t color, bool& hasAlpha, bool bleed)
{
    if (!m_Decoded || !texture.Lock(false))
        return false;
    // Keep both rectangles inside their images.
    const int texW = static_cast<int>(texture.GetTextureWidth());
    const int texH = static_cast<int>(texture.GetTextureHeight());
    // Negative origins shift both rectangles by the same amount and shrink the size; e.g. sourceX
    // -3, destinationX 5, width 10 become 0, 8 and 7.
    int shift = std::max({0, -sourceX, -destinationX});
    sourceX += shift, destinationX += shift, width -= shift;
    shift = std::max({0, -sourceY, -destinationY});
    sourceY += shift, destinationY += shift, height -= shift;
    // The size is then cut to what both images hold; a result of zero or less writes nothing.
    width = std::min({width, m_Image.width - sourceX, texW - destinationX});
    height = std::min({height, m_Image.height - sourceY, texH - destinationY});

    bool rectHasAlpha = false;
    // Alpha-only copies keep this colour and take only the alpha from the image.
    const uint32_t rgb = color & 0x00FFFFFFu;
    for (int row = 0; row < height && width > 0; ++row) {
        uint32_t* to = texture.PixelAddress(destinationX, destinationY + row);
        if (!to)
            break;
        for (int col = 0; col < width; ++col) {
            uint32_t pixel = PixelAt(sourceX + col, sourceY + row);
            if (alphaOnly) {
                // Alpha from the alpha of ARGB rows, else from the red (or grey) channel.
                const uint32_t alpha = m_Image.layout == Layout::Argb ? (pixel >> 24) : ((pixel >> 16) & 0xFF);
                pixel = (alpha << 24) | rgb;
            }
            // Any pixel short of full alpha marks the rectangle as having alpha.
            if ((pixel >> 24) != 0xFF)
                rectHasAlpha = true;
            to[col] = pixel;
        }
    }
    // hasAlpha is only ever set here and never cleared, so it can gather across several copies.
    if (rectHasAlpha)
        hasAlpha = true;
    // Padding and bleeding run only on a non-empty rectangle, and bleeding only when some copied
    // pixel was not opaque.
    if (width > 0 && height > 0) {
        if (pad)
            ExtendImageEdges(texture, destinationX, destinationY, width, height);
        if (rectHasAlpha && bleed)
            BleedTransparentPixels(texture, destinationX, destinationY, width, height);
    }
    // The result is the unlock's; a break at a null row still reaches the unlock.
    return texture.Unlock();
}

std::shared_ptr<MaskData> ImageLoader::BuildMaskData(int kind)
{
    // Only kinds 0 to 2 from PNG sources build a mask; kind 2 gives 32 bits per pixel, the others
    // 8.
    if (kind < 0 || kind > 2 || !Decode() || m_Format != Format::Png)
        return {};
    const int bits = kind == 2 ? 32 : 8;
    auto mask = std::make_shared<MaskData>(m_Image.height, bits, m_Image.width);
    std::vector<uint8_t>& data = mask->GetData();
    size_t i = 0;
    for (int y = 0; y < m_Image.height; ++y) {
        for (int x = 0; x < m_Image.width; ++x) {
            const uint32_t pixel = PixelAt(x, y);
            if (bits == 8) {
                // 8-bit masks take the alpha from Argb rows and the red or grey channel from the
                // rest, as CopyRect does.
                data[i++] = static_cast<uint8_t>(m_Image.layout == Layout::Argb ? pixel >> 24 : (pixel >> 16) & 0xFF);
            } else {
                // 32-bit masks store the whole 0xAARRGGBB pixel in native byte order.
                std::memcpy(&data[i], &pixel, 4);
                i += 4;
            }
        }
    }
    return mask;
}

} // namespace Ov2
