/*
 * Exercises the image loader on PNG and JPEG bytes built in memory by the fixture encoders. It
 * covers decoding each layout into 32-bit ARGB texels, format detection, refusal of damaged input,
 * mask building, clipped and padded copies into a texture, and reopening a file. The
 * anonymous-namespace helpers build the inputs: a CRC-32 for PNG chunks, a splicer that inserts a
 * chunk right after the header, and a scan repeater for progressive JPEGs. Decode runs the
 * loader's GetDimensions, Decode, CopyRect sequence into a memory texture. Two tests measure peak
 * resident memory to show that huge declared sizes are refused before anything is allocated.
 */
#include "ImageFixtures.h"

#include "engine/render/ImageLoader.h"
#include "engine/scene/MaskData.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>

using namespace Ov2;
using namespace Ov2::Test;

namespace {

// 4 x 2: red, green, blue, white / half-transparent grey, black, 0x80 grey, transparent.
const std::vector<uint32_t> kPixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                       0x80808080u, 0xFF000000u, 0xFF808080u, 0x00000000u};

// Runs the loader's usual order: dimensions first, then Decode, then one CopyRect of the whole
// image into a texture of that size. The result is the texture read row by row, so for a 4-wide
// image index 4 is the first pixel of the second row.
std::vector<uint32_t> Decode(ImageLoader& loader, bool alphaOnly, bool* hasAlphaOut = nullptr)
{
    int w = 0, h = 0;
    // Failures are recorded but not fatal: if GetDimensions fails, w and h stay 0 and the loops
    // below return an empty vector.
    EXPECT_TRUE(loader.GetDimensions(w, h));
    EXPECT_TRUE(loader.Decode());
    MemoryImageData texture(w, h);
    bool hasAlpha = false;
    // The colour 0xFFFFFF becomes the low 24 bits of alpha-only pixels, as
    // AlphaOnlyTakesAlphaOrRed shows; hasAlpha is filled in by the copy.
    EXPECT_TRUE(loader.CopyRect(0, 0, w, h, texture, 0, 0, false, alphaOnly, 0xFFFFFF, hasAlpha, false));
    if (hasAlphaOut)
        *hasAlphaOut = hasAlpha;
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(texture.At(x, y));
    return out;
}

// How much the process's peak resident memory grew while work ran, in MiB.
// It grows only past the earlier peak: the claims tested here are far above
// anything the other tests hold.
long PeakGrowthMiB(const std::function<void()>& work)
{
    // ru_maxrss is the peak resident set, in kilobytes on Linux, hence the division by 1024 to get
    // MiB.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    work();
    getrusage(RUSAGE_SELF, &after);
    return (after.ru_maxrss - before.ru_maxrss) / 1024;
}

uint32_t Crc32(const std::string& bytes)
{
    // Builds the 256-entry CRC-32 table once, on the first call, from the reflected polynomial
    // that PNG checksums use. Each entry is its byte shifted right eight times, xoring in the
    // polynomial whenever a 1 bit drops out.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starts from all ones and inverts at the end, as the PNG checksum requires; each byte picks a
    // table entry by the low byte of the running value xored with it.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Writes v most significant byte first, as PNG stores lengths and CRCs: 0x12345678 becomes 12 34
// 56 78.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// The PNG with a chunk put after its header: the chunk declares `declared`
// bytes of data and holds `data`, then its CRC.
std::vector<uint8_t> WithChunk(const std::vector<uint8_t>& png, const std::string& type, uint32_t declared,
                               const std::string& data)
{
    // 8 signature bytes, then the IHDR chunk with 4 length, 4 type, 13 data and 4 CRC bytes, so 8
    // + 12 + 13 = 33 bytes come before the spliced chunk; png must be at least that long.
    const long afterHeader = 8 + 12 + 13;
    std::vector<uint8_t> out(png.begin(), png.begin() + afterHeader);
    out.reserve(png.size() + 12 + data.size());
    // The declared length may differ from data's size, which is how a chunk can claim gigabytes
    // while holding 45 bytes.
    PutBigEndian(out, declared);
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers type and data but not the length, so it stays valid whatever length is
    // declared, and a refusal cannot come from a bad checksum.
    PutBigEndian(out, Crc32(type + data));
    out.insert(out.end(), png.begin() + afterHeader, png.end());
    return out;
}

// The JPEG with its last scan repeated until the file holds `scans` scans.
std::vector<uint8_t> WithScans(const std::vector<uint8_t>& jpeg, int scansNow, int scans)
{
    // Searches backwards from just before the closing FF D9 end-of-image marker for the last FF DA
    // start-of-scan marker. Everything from there up to the end marker is the last scan, header
    // and entropy data together.
    size_t lastScan = jpeg.size() - 2;
    while (!(jpeg[lastScan] == 0xFF && jpeg[lastScan + 1] == 0xDA))
        --lastScan;
    const std::vector<uint8_t> scan(jpeg.begin() + long(lastScan), jpeg.end() - 2);
    std::vector<uint8_t> out(jpeg.begin(), jpeg.end() - 2);
    // Appends scans - scansNow copies; when scans is no larger than scansNow, the bytes come back
    // as they were.
    for (int i = scansNow; i < scans; ++i)
        out.insert(out.end(), scan.begin(), scan.end());
    // Restores the end-of-image marker that was left out of both copies above.
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

} // namespace

TEST(ImageLoader, PngLayoutsBecome32Bit)
{
    // Each case encodes kPixels with a PNG colour type and bit depth, and gives the expected first
    // pixel (red) and fifth pixel (half-transparent grey). Layouts without alpha make pixel 4
    // opaque. grey4's 0x88 is the four-bit level 8 widened by repeating the nibble: 8 × 17 = 0x88.
    struct Case {
        const char* name;
        int colorType, bitDepth;
        uint32_t pixel0, pixel4;
        bool hasAlpha;
    } cases[] = {
        {"rgba", 6, 8, 0xFFFF0000u, 0x80808080u, true},
        {"rgba16", 6, 16, 0xFFFF0000u, 0x80808080u, true},
        {"rgb", 2, 8, 0xFFFF0000u, 0xFF808080u, false},
        {"palette", 3, 8, 0xFFFF0000u, 0xFF808080u, false},
        {"grey", 0, 8, 0xFFFFFFFFu, 0xFF808080u, false},
        {"grey4", 0, 4, 0xFFFFFFFFu, 0xFF888888u, false},
        {"greyalpha", 4, 8, 0xFFFFFFFFu, 0x80808080u, true},
    };
    for (const Case& c : cases) {
        ImageLoader loader(c.name, EncodePng(4, 2, c.colorType, c.bitDepth, kPixels));
        bool hasAlpha = false;
        // In these cases hasAlpha comes back true only for colour types 6 and 4, the layouts that
        // keep an alpha channel.
        auto pixels = Decode(loader, false, &hasAlpha);
        // ASSERT ends the test before a short vector is indexed.
        ASSERT_EQ(pixels.size(), 8u) << c.name;
        EXPECT_EQ(pixels[0], c.pixel0) << c.name;
        EXPECT_EQ(pixels[4], c.pixel4) << c.name;
        EXPECT_EQ(hasAlpha, c.hasAlpha) << c.name;
    }
}

TEST(ImageLoader, AlphaOnlyTakesAlphaOrRed)
{
    ImageLoader rgba("a", EncodePng(4, 2, 6, 8, kPixels));
    // With alphaOnly, the source alpha goes to the top byte and Decode's 0xFFFFFF fills the rest:
    // pixel 4's 0x80 gives 0x80FFFFFF, and transparent pixel 7 gives 0x00FFFFFF.
    auto a = Decode(rgba, true);
    EXPECT_EQ(a[4], 0x80FFFFFFu);
    EXPECT_EQ(a[7], 0x00FFFFFFu);
    ImageLoader rgb("b", EncodePng(4, 2, 2, 8, kPixels));
    // Without an alpha channel, the red channel stands in for it.
    auto b = Decode(rgb, true);
    EXPECT_EQ(b[0], 0xFFFFFFFFu); // red 255
    EXPECT_EQ(b[1], 0x00FFFFFFu); // green pixel: red 0
}

TEST(ImageLoader, JpegColourAndGrey)
{
    // A flat 16 x 16 colour; lossy coding is allowed 3 levels per channel in the checks below.
    std::vector<uint32_t> flat(16 * 16, 0xFF3366CCu);
    ImageLoader colour("c.jpg", EncodeJpeg(16, 16, false, flat));
    bool hasAlpha = true;
    auto c = Decode(colour, false, &hasAlpha);
    // JPEG carries no alpha, so hasAlpha is cleared even though it started true.
    EXPECT_FALSE(hasAlpha);
    EXPECT_NEAR(int((c[0] >> 16) & 0xFF), 0x33, 3);
    EXPECT_NEAR(int((c[0] >> 8) & 0xFF), 0x66, 3);
    EXPECT_NEAR(int(c[0] & 0xFF), 0xCC, 3);
    ImageLoader grey("g.jpg", EncodeJpeg(16, 16, true, flat));
    auto g = Decode(grey, false);
    EXPECT_EQ(g[0] >> 24, 0xFFu);
    // The grey encoding comes back opaque, with equal red and blue channels near the source's red,
    // 0x33.
    EXPECT_EQ((g[0] >> 16) & 0xFF, g[0] & 0xFF);
    EXPECT_NEAR(int(g[0] & 0xFF), 0x33, 3);
}

TEST(ImageLoader, FormatDetection)
{
    const uint8_t jpegShort[10] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
    // Ten bytes of a JFIF start are not recognised, while eleven bytes of an Exif start are.
    EXPECT_EQ(ImageLoader::DetectFormat(jpegShort, sizeof jpegShort), ImageLoader::Format::Unknown);
    const uint8_t exif[11] = {0xFF, 0xD8, 0xFF, 0xE1, 0, 16, 'E', 'x', 'i', 'f', 0};
    EXPECT_EQ(ImageLoader::DetectFormat(exif, sizeof exif), ImageLoader::Format::Jpeg);
    // Four signature bytes are enough for detection, so the loader below is taken for PNG and then
    // fails for want of a header.
    const uint8_t png[4] = {0x89, 'P', 'N', 'G'};
    EXPECT_EQ(ImageLoader::DetectFormat(png, sizeof png), ImageLoader::Format::Png);
    ImageLoader loader("short.png", std::vector<uint8_t>(png, png + 4));
    int w, h;
    EXPECT_FALSE(loader.GetDimensions(w, h)); // taken for PNG, then fails
}

TEST(ImageLoader, CorruptAndTruncatedFilesFail)
{
    std::vector<uint32_t> pixels(32 * 32);
    // Opaque colours from the index times a large odd constant, so neighbouring pixels differ.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u);
    const auto png = EncodePng(32, 32, 6, 8, pixels);
    const auto jpeg = EncodeJpeg(32, 32, false, pixels, 90);

    // Taking the vector by value lets each case damage its own copy while png and jpeg stay whole.
    auto truncated = [](std::vector<uint8_t> b, size_t keep) {
        b.resize(keep);
        return b;
    };
    // Xors up to 16 bytes from at with 0x5A, stopping at the end of the data.
    auto flipped = [](std::vector<uint8_t> b, size_t at) {
        for (size_t i = at; i < at + 16 && i < b.size(); ++i)
            b[i] ^= 0x5A;
        return b;
    };
    // "png header only" keeps 40 bytes: the 33 header bytes and 7 of the next chunk. "png no end"
    // drops the last 12, which is the data-less IEND chunk (4 length + 4 type + 4 CRC).
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"png header only", truncated(png, 40)},
        {"png half", truncated(png, png.size() / 2)},
        {"png no end", truncated(png, png.size() - 12)},
        {"png damaged data", flipped(png, png.size() / 2)},
        {"jpeg header only", truncated(jpeg, 200)},
        {"jpeg half", truncated(jpeg, jpeg.size() / 2)},
        {"empty", {}},
        {"text", std::vector<uint8_t>(100, 'x')},
    };
    for (Case& c : cases) {
        ImageLoader loader(c.name, c.bytes);
        // Every failure must also leave IsDecoded false, so no partial pixels stay usable.
        EXPECT_FALSE(loader.Decode()) << c.name;
        EXPECT_FALSE(loader.IsDecoded()) << c.name;
    }
}

TEST(ImageLoader, MaskDataFromPng)
{
    ImageLoader rgba("m", EncodePng(4, 2, 6, 8, kPixels));
    // Mode 0 on the RGBA file gives one byte per pixel holding alpha, so element 4 is pixel 4's
    // 0x80.
    auto alpha = rgba.BuildMaskData(0);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->GetBitsPerElement(), 8);
    EXPECT_EQ(alpha->GetData()[4], 0x80);
    auto table = rgba.BuildMaskData(2);
    ASSERT_TRUE(table);
    // Mode 2 gives 32 bytes for the 8 pixels, four per pixel; mode 3 yields nothing.
    EXPECT_EQ(table->GetData().size(), 32u);
    EXPECT_FALSE(rgba.BuildMaskData(3));

    ImageLoader grey("g", EncodePng(4, 2, 0, 8, kPixels));
    // Mode 1 on the grey file: element 6 is pixel 6's grey level, 0x80.
    EXPECT_EQ(grey.BuildMaskData(1)->GetData()[6], 0x80);

    std::vector<uint32_t> flat(16 * 16, 0xFFFFFFFFu);
    ImageLoader jpeg("j", EncodeJpeg(16, 16, false, flat));
    EXPECT_FALSE(jpeg.BuildMaskData(0)); // masks come from PNG files only
}

TEST(ImageLoader, CopyRectClampsAndPads)
{
    ImageLoader loader("p", EncodePng(4, 2, 6, 8, kPixels));
    ASSERT_TRUE(loader.Decode());
    MemoryImageData texture(8, 4);
    bool hasAlpha = false;
    // Asking for more than the image or the texture holds writes only what fits.
    EXPECT_TRUE(loader.CopyRect(2, 0, 10, 10, texture, 6, 3, false, false, 0, hasAlpha, false));
    EXPECT_EQ(texture.At(6, 3), 0xFF0000FFu);
    EXPECT_EQ(texture.At(7, 3), 0xFFFFFFFFu);
    // Padding copies the edges one pixel outward.
    MemoryImageData padded(6, 4);
    // The 4 x 2 image at (1, 1) fills columns 1-4 and rows 1-2 of the 6 x 4 texture. Padding
    // writes the left edge into column 0, the top row into row 0 and the right edge into column 5,
    // so (5, 2) copies the transparent pixel (3, 1).
    EXPECT_TRUE(loader.CopyRect(0, 0, 4, 2, padded, 1, 1, true, false, 0, hasAlpha, false));
    EXPECT_EQ(padded.At(0, 1), 0xFFFF0000u);
    EXPECT_EQ(padded.At(1, 0), 0xFFFF0000u);
    EXPECT_EQ(padded.At(5, 2), 0x00000000u);
    // The RGBA source reports alpha here, as it does in PngLayoutsBecome32Bit.
    EXPECT_TRUE(hasAlpha);
}

TEST(ImageLoader, ReadsFilesAndReopensAfterClose)
{
    const std::string path = TempPath("loader.png");
    WriteFile(path, EncodePng(4, 2, 6, 8, kPixels));
    // Built from a path rather than bytes, the loader reads the file itself, so after Close drops
    // the decoded pixels a later Decode succeeds again.
    ImageLoader loader(path, 0);
    EXPECT_EQ(Decode(loader, false)[2], 0xFF0000FFu);
    loader.Close();
    EXPECT_FALSE(loader.IsDecoded());
    EXPECT_TRUE(loader.Decode());
    // A path that does not exist still constructs; the failure shows only at Decode.
    ImageLoader missing(TempPath("missing.png"), 0);
    EXPECT_FALSE(missing.Decode());
    // Two loaders on the same path compare as the same source; the missing file, at another path,
    // does not.
    EXPECT_TRUE(loader.IsSameSource(ImageLoader(path, 0)));
    EXPECT_FALSE(loader.IsSameSource(missing));
}

// A chunk that declares nearly 2 GB in a file of a hundred bytes must not
// make libpng allocate what it declares: the file is refused at once.
TEST(ImageLoader, PngChunksDeclaringGigabytesAreRefusedUnallocated)
{
    const auto png = EncodePng(4, 2, 6, 8, kPixels);
    // The chunk really holds these 45 bytes (7 + 2 + 36); only its declared length is huge.
    const std::string text = std::string("Comment") + std::string(2, '\0') + std::string(36, 'x');
    const long growth = PeakGrowthMiB([&] {
        // Each of these nine chunk types is spliced in turn. GetDimensions fails too, so the chunk
        // is refused even when only the size is asked for.
        for (const char* type : {"zTXt", "tEXt", "iTXt", "iCCP", "sPLT", "eXIf", "pCAL", "sCAL", "vpAg"}) {
            ImageLoader loader(type, WithChunk(png, type, 1929369855u, text));
            int w = 0, h = 0;
            EXPECT_FALSE(loader.GetDimensions(w, h)) << type;
            EXPECT_FALSE(loader.Decode()) << type;
        }
    });
    // 64 MiB is far below what the declared sizes would take, so allocating any of them would fail
    // this check.
    EXPECT_LT(growth, 64) << "MiB";
}

// A file whose ancillary chunks are whole loads whatever their size: they
// are skipped, not refused.
TEST(ImageLoader, PngAncillaryChunksAreSkippedWhateverTheirSize)
{
    const auto png = EncodePng(4, 2, 6, 8, kPixels);
    std::string big = "Comment";
    big += '\0';
    // Honestly declared and whole, this tEXt is 1000 bytes past kMaxPngChunkBytes, yet the file
    // must load.
    big.append(ImageLoader::kMaxPngChunkBytes + 1000, 'x');
    const std::string small("Title\0\0\x78\x9c\x03\x00\x00\x00\x00\x01", 15); // empty deflate stream
    // The outer call also splices right after the header, so the small zTXt chunk comes first and
    // the big tEXt second.
    auto withChunks = WithChunk(WithChunk(png, "tEXt", static_cast<uint32_t>(big.size()), big), "zTXt",
                                static_cast<uint32_t>(small.size()), small);
    ImageLoader loader("metadata", withChunks);
    const auto pixels = Decode(loader, false);
    ASSERT_EQ(pixels.size(), kPixels.size());
    // The metadata changes nothing: all eight pixels match the source exactly.
    EXPECT_EQ(pixels, kPixels);
}

// Each scan costs a pass over the picture's blocks, so a file may hold only
// so many; the usual progressive files load.
TEST(ImageLoader, JpegScansAreBounded)
{
    std::vector<uint32_t> flat(16 * 16, 0xFF3366CCu);
    // The last two arguments ask the fixture for quality 90 and progressive coding; WithScans
    // below is told this file already holds 10 scans.
    const auto progressive = EncodeJpeg(16, 16, false, flat, 90, true);
    const int scans = 10;
    struct Case {
        int scans;
        bool decodes;
    } cases[] = {{scans, true}, {ImageLoader::kMaxJpegScans, true}, {ImageLoader::kMaxJpegScans + 1, false}};
    for (const Case& c : cases) {
        ImageLoader loader("progressive.jpg", WithScans(progressive, scans, c.scans));
        EXPECT_EQ(loader.Decode(), c.decodes) << c.scans << " scans";
    }
    // The untouched progressive file decodes to colours near the source.
    ImageLoader loader("progressive.jpg", progressive);
    const auto pixels = Decode(loader, false);
    ASSERT_FALSE(pixels.empty());
    EXPECT_NEAR(int((pixels[0] >> 16) & 0xFF), 0x33, 3);
    EXPECT_NEAR(int(pixels[0] & 0xFF), 0xCC, 3);
}

// A progressive JPEG keeps the whole picture's coefficients: one of a few
// hundred bytes that declares 8192 x 8192 pixels would take 192 MB of them.
TEST(ImageLoader, JpegWorkingMemoryIsBounded)
{
    std::vector<uint32_t> flat(16 * 16, 0xFF3366CCu);
    auto jpeg = EncodeJpeg(16, 16, false, flat, 90, true);
    // Finds the FF C2 marker that starts a progressive frame header. After the marker, two length
    // bytes and one precision byte, the height sits at offset 5 and the width at offset 7, each
    // two bytes big-endian.
    size_t frame = 2;
    while (!(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC2))
        ++frame;
    for (size_t at : {frame + 5, frame + 7}) {
        // 8192 >> 8 is 0x20 and 8192 & 0xFF is 0, so both sides read 8192 while the scans still
        // describe 16 x 16.
        jpeg[at] = 8192 >> 8;
        jpeg[at + 1] = 8192 & 0xFF;
    }
    ImageLoader loader("huge.jpg", jpeg);
    const long growth = PeakGrowthMiB([&] {
        int w = 0, h = 0;
        // The header is read and reports the declared width, but Decode must fail without the
        // memory growing.
        EXPECT_TRUE(loader.GetDimensions(w, h));
        EXPECT_EQ(w, 8192);
        EXPECT_FALSE(loader.Decode());
    });
    EXPECT_LT(growth, 64) << "MiB";
}
