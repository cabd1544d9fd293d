#pragma once

#include "engine/script/ResourceLoader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ov2 {

class ImageData;
class MaskData;

// Decodes one PNG or JPEG file from memory and copies rectangles of it into
// locked textures as 0xAARRGGBB pixels, or builds the MaskData of a mask.
// Files are read whole through the engine's file reader with the storage
// mode given (plain, archive, enciphered), so the decoders never see a file
// handle. Every PNG layout (palette, grey, grey with alpha, 16 bits) and
// greyscale JPEG is taken; corrupt and truncated files fail, and so do files
// that would need more than the limits below.
class ImageLoader : public Loader {
public:
    enum class Format { Unknown, Png, Jpeg };

    ImageLoader(const std::string& fileName, int storageMode);
    // Decodes the given bytes; the file name only identifies the source.
    ImageLoader(const std::string& fileName, std::vector<uint8_t> bytes);
    ~ImageLoader() override;

    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // Reads the file when needed, detects the format and reads the header.
    virtual bool Open();
    // Decodes the whole image (once; later calls answer at once).
    virtual bool Decode();
    // Back to the unopened state; the loader can be opened again.
    virtual bool Close();
    // Another image loader of the same file in the same storage mode.
    bool IsSameSource(const Loader& other) const override;
    // The last Open failed because the file could not be read.
    bool IsSourceMissing() const { return m_SourceMissing; }

    bool GetDimensions(int& width, int& height);
    // Copies the rectangle (sourceX, sourceY, width, height) of the decoded
    // image into the texture at (destinationX, destinationY). In alpha-only
    // mode every pixel gets the colour and an alpha derived from the source.
    // Sets hasAlpha when a written alpha is below 255. Needs Decode first.
    bool CopyRect(int sourceX, int sourceY, int width, int height, ImageData& texture, int destinationX,
                  int destinationY, bool pad, bool alphaOnly, uint32_t color, bool& hasAlpha, bool bleed);
    // The whole decoded image as rows of 0xAARRGGBB pixels. Needs Decode first.
    bool ReadPixels(std::vector<uint32_t>& pixels) const;
    // Mask data of the whole image for kind 0 (alpha) or 1 (bit mask; 8 bits
    // here, the mask converts it) or 2 (colour table). PNG sources only.
    std::shared_ptr<MaskData> BuildMaskData(int kind);

    const std::string& GetFileName() const { return m_FileName; }
    Format GetFormat() const { return m_Format; }
    bool IsDecoded() const { return m_Decoded; }

    static Format DetectFormat(const uint8_t* data, size_t size);

    // Largest side and pixel count a file may declare.
    static constexpr int kMaxSide = 32768;
    static constexpr int64_t kMaxPixels = 64 * 1024 * 1024;
    // Largest chunk libpng may hold in memory; the ancillary chunks the
    // loader has no use for are skipped unread, whatever their size.
    static constexpr size_t kMaxPngChunkBytes = 4 * 1024 * 1024;
    // Working memory libjpeg may take: a progressive or multi-scan JPEG keeps
    // every coefficient of the picture, 2 bytes a sample, so this takes such
    // files of about 20 megapixels at full colour resolution and 40 with the
    // usual halved colour.
    static constexpr long kMaxJpegWorkBytes = 128L * 1024 * 1024;
    // Scans a JPEG may hold; each costs a pass over the picture's blocks.
    static constexpr int kMaxJpegScans = 100;

    // The decoded rows in one of four layouts.
    enum class Layout { Palette, Grey, Rgb, Argb };
    struct Decoded {
        int width = 0;
        int height = 0;
        Layout layout = Layout::Argb;
        int bytesPerPixel = 4;
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> palette; // 256 RGB triples
    };

private:
    bool ReadSource();
    uint32_t PixelAt(int x, int y) const;

    std::string m_FileName;
    int m_StorageMode = 1;
    bool m_FromMemory = false;
    std::vector<uint8_t> m_Bytes;
    bool m_Opened = false;
    bool m_SourceMissing = false;
    bool m_Decoded = false;
    Format m_Format = Format::Unknown;
    int m_Width = 0;
    int m_Height = 0;
    Decoded m_Image;
};

} // namespace Ov2
