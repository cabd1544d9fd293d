/*
 * Exercises how image resources are declared, decoded, laid out and looked up, running on a GL
 * test renderer inside a temporary data folder. Each fixture test builds a property node, hands it
 * to a ResourceImage, and calls Prepare and then Load through a ResourceManager; the checks then
 * read back frames, pixels, error codes and descriptions. Test pictures come from Gradient, so
 * every expected pixel value can be traced back to its source coordinates. Masks, archives,
 * enciphered files and factory-built sections go through the same load path, and the tests check
 * each of them.
 */
#include "GLTestRenderer.h"
#include "ImageFixtures.h"

#include "engine/core/base/Archive.h"
#include "engine/core/base/Cipher.h"
#include "engine/core/base/Storage.h"
#include "engine/render/ImageData.h"
#include "engine/render/Mask.h"
#include "engine/render/ResourceImage.h"
#include "engine/scene/Image.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"
#include "engine/script/ResourceManager.h"
#include "engine/script/ResourceSection.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <zlib.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace Ov2;
using namespace Ov2::Test;

namespace {

// A w x h image whose pixel (x, y) is opaque with red x and green y.
std::vector<uint32_t> Gradient(int w, int h, uint32_t alpha = 0xFF)
{
    // The width is widened to size_t before the multiply, so the pixel count is computed in
    // size_t.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y) * w + x] = (alpha << 24) | (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8);
    return pixels;
}

uint32_t PixelOf(const std::shared_ptr<ImageFrame>& frame, int x, int y)
{
    auto data = frame->GetImageData();
    // The lock exposes the pixels to PixelAddress, and Unlock must follow before the frame is used
    // again. Offsets are taken from the frame's own origin, so -1 reaches into a padding border.
    data->Lock(true);
    const uint32_t pixel = *frame->PixelAddress(x, y);
    data->Unlock();
    return pixel;
}

// Resources name their files relative to the data folder (the current
// folder): the tests work in the test's temporary folder.
class DataFolder {
public:
    DataFolder()
    {
        // getcwd with a null buffer allocates the path, which is released with free. When getcwd
        // fails, the destructor returns to "." instead.
        char* cwd = getcwd(nullptr, 0);
        m_Previous = cwd ? cwd : ".";
        std::free(cwd);
        // Changing folder makes relative resource file names resolve inside the test's temporary
        // folder. The destructor changes back, so later tests start where they were.
        EXPECT_EQ(chdir(TempPath("").c_str()), 0);
    }
    ~DataFolder() { EXPECT_EQ(chdir(m_Previous.c_str()), 0); }

private:
    std::string m_Previous;
};

class ResourceImageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Renderer = Ov2::Test::GLTestRenderer();
        ASSERT_TRUE(m_Renderer) << SDL_GetError();
        // Padding is forced on, so frames are expected to sit one pixel inside a border. The
        // layout checks below depend on this unless a node sets padding to false.
        m_Renderer->SetAlwaysPad(true);
        m_Manager = ResourceManager::Create(nullptr, std::make_shared<ObjectFactory>());
        // The folder change is made last in SetUp, once the renderer and manager exist. As a
        // fixture member, it is undone when the fixture is destroyed.
        m_Folder.emplace();
    }
    // The manager's thread is stopped so that no background work outlives the fixture.
    void TearDown() override { m_Manager->StopThread(); }

    // Runs the full sequence a resource goes through: read the declaration, then Prepare, then
    // Load. A failed load still counts as loaded, and its outcome is left in GetError.
    std::shared_ptr<ResourceImage> Load(const std::shared_ptr<PropertyNode>& node)
    {
        auto image = std::make_shared<ResourceImage>(m_Renderer);
        image->SetupFromProperties(node.get());
        image->Prepare(*m_Manager);
        image->Load(*m_Manager);
        EXPECT_TRUE(image->IsLoaded());
        return image;
    }

    static std::shared_ptr<PropertyNode> Node(std::initializer_list<std::pair<const char*, std::string>> values)
    {
        auto node = std::make_shared<PropertyNode>("item", "Image");
        for (const auto& v : values)
            node->AddValue(PropertyValue::FromString(v.first, v.second, true));
        return node;
    }

    std::shared_ptr<RendererOpenGL> m_Renderer;
    std::shared_ptr<ResourceManager> m_Manager;
    std::optional<DataFolder> m_Folder;
};

} // namespace

TEST_F(ResourceImageFixture, GridCountsFromTheDeclaration)
{
    struct Case {
        std::initializer_list<std::pair<const char*, std::string>> keys;
        int frames, columns;
    } cases[] = {
        {{{"columncount", "4"}}, 4, 4},
        {{{"framecount", "10"}, {"rowcount", "3"}}, 10, 4},
        {{{"rowcount", "2"}, {"columncount", "3"}}, 6, 3},
        {{{"columncount", "0"}, {"framecount", "-2"}}, 1, 1},
        {{{"rowcount", "2147483647"}, {"columncount", "3"}}, 2147483647, 3},
        {{{"framecount", "2147483647"}, {"rowcount", "2"}}, 2147483647, 1073741824},
    };
    // Frame and column counts come from the declaration alone, and no file is read. Frames are
    // rounded up from the other counts: 10 frames in 3 rows needs ceil(10/3) = 4 columns. Counts
    // below 1 fall back to 1. When rows times columns would overflow, the count is held at
    // 2147483647. In the same way, 2147483647 frames in 2 rows gives 1073741824 columns.
    for (const Case& c : cases) {
        ResourceImage image(m_Renderer);
        image.SetupFromProperties(Node(c.keys).get());
        EXPECT_EQ(image.GetFrameCount(), c.frames);
        EXPECT_EQ(image.GetColumnCount(), c.columns);
    }
}

TEST_F(ResourceImageFixture, PaddedGridInOneTexture)
{
    const std::string path = std::string("strip.png");
    // An 8 x 4 gradient is split by two columns into two frames, each 4 x 4.
    WriteFile(path, EncodePng(8, 4, 6, 8, Gradient(8, 4)));
    auto image = Load(Node({{"file", path}, {"archive", "file"}, {"columncount", "2"}}));
    ASSERT_EQ(image->GetError(), kResourceErrorNone);
    auto frames = image->GetImage();
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->GetFrameCount(), 2);
    auto second = frames->GetFrame(1);
    EXPECT_EQ(second->GetX(), 1 + 6); // border + one padded cell of 4 + 2
    EXPECT_EQ(second->GetY(), 1);
    EXPECT_EQ(second->GetWidth(), 4);
    // Frame 1 starts at source x = 4, so its first pixel has red 4 and green 0.
    EXPECT_EQ(PixelOf(second, 0, 0), 0xFF040000u);
    EXPECT_EQ(PixelOf(second, -1, 0), 0xFF040000u); // the edge extended into the border
    // Every gradient pixel is opaque, so the frame's data is expected to report no alpha.
    EXPECT_FALSE(second->GetImageData()->HasAlpha());
    EXPECT_NE(image->ToString().find("4x4"), std::string::npos);
}

TEST_F(ResourceImageFixture, ImagesMadeByCodeLoadInOneColumnUnderTheirName)
{
    WriteFile("glyphs.png", EncodePng(4, 8, 4, 8, Gradient(4, 8)));
    // kPadNever places frames without a border. The 4 x 8 file is cut into two frames stacked in
    // one column, so frame 1 begins at y = 4.
    auto image = ResourceImage::CreateLoaded(m_Renderer, "font page", "glyphs.png", 2, ResourceImage::kPadNever);
    EXPECT_FALSE(image->IsLoaded()); // the caller loads it
    image->Prepare(*m_Manager);
    image->Load(*m_Manager);
    ASSERT_EQ(image->GetError(), kResourceErrorNone);
    ASSERT_EQ(image->GetImage()->GetFrameCount(), 2);
    EXPECT_EQ(image->GetImage()->GetFrame(1)->GetY(), 4);
    EXPECT_EQ(image->ToString().rfind("font page ", 0), 0u);
    // A description file is kept aside and never loads.
    EXPECT_EQ(ResourceImage::CreateLoaded(m_Renderer, "x", "Page.XML", 1, 0)->GetDescriptionFile(), "page.xml");
}

TEST_F(ResourceImageFixture, LargeStripsGoToSeparateTexturesOrFail)
{
    const std::string strip = std::string("wide.png");
    // Four frames of 300 x 400 taken from a 1200-wide strip each get their own image data. That is
    // why every frame sits at the border offset (1, 1) and not further along a shared texture.
    WriteFile(strip, EncodePng(1200, 400, 2, 8, std::vector<uint32_t>(1200 * 400, 0xFF808080u)));
    auto image = Load(Node({{"file", strip}, {"archive", "file"}, {"columncount", "4"}}));
    ASSERT_EQ(image->GetError(), kResourceErrorNone);
    ASSERT_EQ(image->GetImage()->GetFrameCount(), 4);
    for (int i = 0; i < 4; ++i) {
        auto frame = image->GetImage()->GetFrame(i);
        EXPECT_EQ(frame->GetX(), 1);
        EXPECT_EQ(frame->GetY(), 1);
    }
    EXPECT_NE(image->GetImage()->GetFrame(0)->GetImageData(), image->GetImage()->GetFrame(1)->GetImageData());

    const std::string huge = std::string("huge.png");
    // A 2100-wide strip in two frames is expected to fail as too big and not to load partly.
    WriteFile(huge, EncodePng(2100, 100, 0, 8, std::vector<uint32_t>(2100 * 100, 0xFFFFFFFFu)));
    EXPECT_EQ(Load(Node({{"file", huge}, {"archive", "file"}, {"columncount", "2"}}))->GetError(), kResourceErrorTooBig);
}

TEST_F(ResourceImageFixture, Errors)
{
    const std::string corrupt = std::string("corrupt.png");
    auto bytes = EncodePng(8, 8, 6, 8, Gradient(8, 8));
    // The PNG and the JPEG are cut to half their length, so both fail while decoding and not while
    // opening.
    bytes.resize(bytes.size() / 2);
    WriteFile(corrupt, bytes);
    const std::string jpeg = std::string("bad.jpg");
    auto jpegBytes = EncodeJpeg(16, 16, false, std::vector<uint32_t>(256, 0xFF102030u));
    jpegBytes.resize(jpegBytes.size() / 2);
    WriteFile(jpeg, jpegBytes);
    const std::string good = std::string("good.png");
    WriteFile(good, EncodePng(4, 4, 6, 8, Gradient(4, 4)));
    struct Case {
        std::shared_ptr<PropertyNode> node;
        int error;
    } cases[] = {
        {Node({{"file", "layout.XML"}}), kResourceErrorPrerequisites},
        {Node({}), kResourceErrorEmptyFileName},
        {Node({{"file", good}, {"mask", good}, {"archive", "file"}}), kResourceErrorUnspecified},
        {Node({{"file", std::string("missing.png")}, {"archive", "file"}}), kResourceErrorFileNotFound},
        {Node({{"file", corrupt}, {"archive", "file"}}), kResourceErrorInvalidFormat},
        {Node({{"file", jpeg}, {"archive", "file"}}), kResourceErrorInvalidFormat},
        {Node({{"file", good}, {"archive", "file"}, {"columncount", "8"}}), kResourceErrorInvalidFormat},
        {Node({{"file", good}, {"archive", "file"}, {"columncount", "2147483647"}, {"framecount", "2147483647"}}),
         kResourceErrorInvalidFormat},
        {Node({{"file", good}, {"archive", "file"}, {"rowcount", "2147483647"}}), kResourceErrorInvalidFormat},
    };
    // The cases cover: a description file name, which the loader refuses as a prerequisite; a node
    // with no file name; a mask that names the image file itself; and a missing file. They also
    // cover grids that cannot fit a 4 x 4 picture: 8 columns, which would leave frames 0 pixels
    // wide, and counts at 2147483647.
    for (const Case& c : cases) {
        auto image = Load(c.node);
        EXPECT_EQ(image->GetError(), c.error) << image->ToString();
        // Passes only when a failed load leaves no image behind.
        EXPECT_FALSE(image->GetImage() && c.error != kResourceErrorNone);
    }
}

TEST_F(ResourceImageFixture, MaskFiles)
{
    const std::string picture = std::string("picture.png");
    WriteFile(picture, EncodePng(4, 2, 2, 8, Gradient(4, 2)));
    // Mask: grey levels 0, 85, 170, 255 along x; a smaller mask leaves the rest clear.
    std::vector<uint32_t> levels = {0xFF000000u, 0xFF555555u, 0xFFAAAAAAu, 0xFFFFFFFFu,
                                    0xFF000000u, 0xFF555555u, 0xFFAAAAAAu, 0xFFFFFFFFu};
    const std::string maskPath = std::string("mask.png");
    WriteFile(maskPath, EncodePng(4, 2, 0, 8, levels));
    const std::string smallMask = std::string("small-mask.png");
    WriteFile(smallMask, EncodePng(2, 1, 0, 8, {0xFFFFFFFFu, 0xFFFFFFFFu}));

    // The mask's grey levels become the picture's alpha, while the picture keeps its colour. Pixel
    // (2, 1) keeps red 2 and green 1 and takes alpha 0xAA from the mask.
    auto masked = Load(Node({{"file", picture}, {"mask", maskPath}, {"archive", "file"}, {"padding", "false"}}));
    ASSERT_EQ(masked->GetError(), kResourceErrorNone);
    auto frame = masked->GetImage()->GetFirstFrame();
    EXPECT_EQ(PixelOf(frame, 1, 0) >> 24, 0x55u);
    EXPECT_EQ(PixelOf(frame, 2, 1), 0xAA020100u);
    EXPECT_TRUE(frame->GetImageData()->HasAlpha());

    // With a mask and no file, the result is white carrying the mask's alpha, and the data is
    // marked as alpha only.
    auto onlyMask = Load(Node({{"mask", maskPath}, {"archive", "file"}, {"padding", "false"}}));
    ASSERT_EQ(onlyMask->GetError(), kResourceErrorNone);
    auto white = onlyMask->GetImage()->GetFirstFrame();
    EXPECT_EQ(PixelOf(white, 2, 0), 0xAAFFFFFFu);
    EXPECT_TRUE(white->GetImageData()->IsAlphaOnly());

    // The 2 x 1 mask covers (1, 0), which keeps full alpha. Pixel (3, 1) lies outside the mask and
    // becomes fully transparent.
    auto partial = Load(Node({{"file", picture}, {"mask", smallMask}, {"archive", "file"}, {"padding", "false"}}));
    ASSERT_EQ(partial->GetError(), kResourceErrorNone);
    EXPECT_EQ(PixelOf(partial->GetImage()->GetFirstFrame(), 1, 0) >> 24, 0xFFu);
    EXPECT_EQ(PixelOf(partial->GetImage()->GetFirstFrame(), 3, 1) >> 24, 0u);

    // A mask that cannot be found fails the whole image as a sub-resource error. This is a
    // different code from the image's own file-not-found error.
    auto missingMask = Load(Node({{"file", picture}, {"mask", std::string("none.png")}, {"archive", "file"}}));
    EXPECT_EQ(missingMask->GetError(), kResourceErrorSubResource);
}

TEST_F(ResourceImageFixture, ImagesFromTheArchiveAndEnciphered)
{
    const auto png = EncodePng(4, 4, 6, 8, Gradient(4, 4));
    const std::string zipPath = std::string("images.dat");
    // minizip writes a one-entry deflated archive into the data folder. The entry is stored as
    // gfx/Room.png and requested in lower case, so the archive lookup is expected to match without
    // regard to case.
    zipFile zip = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    zip_fileinfo info = {};
    ASSERT_EQ(zipOpenNewFileInZip(zip, "gfx/Room.png", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    zipWriteInFileInZip(zip, png.data(), static_cast<unsigned>(png.size()));
    zipCloseFileInZip(zip);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    SetDataArchive(std::make_shared<FileArchive>(zipPath, kStorageArchive));
    auto archived = Load(Node({{"file", "gfx/room.png"}, {"archive", "zip"}}));
    // The data archive is cleared as soon as the load returns, so later loads read plain files
    // again.
    SetDataArchive(nullptr);
    ASSERT_EQ(archived->GetError(), kResourceErrorNone);
    EXPECT_EQ(PixelOf(archived->GetImage()->GetFirstFrame(), 3, 2), 0xFF030200u);

    std::vector<uint8_t> secret = png;
    // The enciphered bytes are stored under the file name that GetStorageFileName gives for
    // kStorageEnciphered, while the node names only the base file. The "encryptfile" archive
    // setting maps one name to the other and deciphers the bytes.
    CipherBuffer(secret.data(), secret.size());
    const std::string base = std::string("secret.png");
    WriteFile(GetStorageFileName(base, kStorageEnciphered), secret);
    auto enciphered = Load(Node({{"file", base}, {"archive", "encryptfile"}}));
    ASSERT_EQ(enciphered->GetError(), kResourceErrorNone);
    EXPECT_EQ(PixelOf(enciphered->GetImage()->GetFirstFrame(), 1, 3), 0xFF010300u);
}

TEST_F(ResourceImageFixture, UnloadAndSameFile)
{
    const std::string path = std::string("unload.png");
    WriteFile(path, EncodePng(4, 4, 6, 8, Gradient(4, 4)));
    auto image = Load(Node({{"file", path}, {"archive", "file"}}));
    ASSERT_TRUE(image->GetImage());
    // Unload drops the frames but keeps the declaration, so SameFile can still compare afterwards.
    image->Unload();
    EXPECT_FALSE(image->IsLoaded());
    EXPECT_FALSE(image->GetImage());
    ResourceImage other(m_Renderer);
    other.SetupFromProperties(Node({{"file", path}}).get());
    EXPECT_TRUE(image->SameFile(other));
    // SameFile tells the image file apart from a mask of the same path.
    other.SetupFromProperties(Node({{"mask", path}}).get());
    EXPECT_FALSE(image->SameFile(other));
}

// Resources of one file prepared before either loads share one decoder: the
// second loads from what the first read, even with the file gone.
TEST_F(ResourceImageFixture, ResourcesOfOneFileReadItOnce)
{
    const std::string path = std::string("shared.png");
    WriteFile(path, EncodePng(4, 2, 6, 8, Gradient(4, 2)));
    auto whole = std::make_shared<ResourceImage>(m_Renderer);
    whole->SetupFromProperties(Node({{"file", path}, {"archive", "file"}}).get());
    auto strip = std::make_shared<ResourceImage>(m_Renderer);
    strip->SetupFromProperties(Node({{"file", path}, {"archive", "file"}, {"columncount", "2"}}).get());
    // Both resources are prepared before either one loads, and this order is what lets the second
    // share the first's decoder.
    whole->Prepare(*m_Manager);
    strip->Prepare(*m_Manager);
    whole->Load(*m_Manager);
    ASSERT_EQ(whole->GetError(), kResourceErrorNone);
    // The file is deleted between the two loads, so the strip can only succeed from data already
    // read.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    strip->Load(*m_Manager);
    ASSERT_EQ(strip->GetError(), kResourceErrorNone);
    ASSERT_EQ(strip->GetImage()->GetFrameCount(), 2);
    // Frame 1 of the strip starts at source x = 2, so its pixel (1, 1) is source (3, 1), which is
    // 0xFF030100.
    EXPECT_EQ(PixelOf(strip->GetImage()->GetFrame(1), 1, 1), 0xFF030100u);

    // Without a shared decoder the file is read again, and now missing.
    auto late = Load(Node({{"file", path}, {"archive", "file"}}));
    EXPECT_EQ(late->GetError(), kResourceErrorFileNotFound);
}

TEST(Mask, FromFilesAndFrames)
{
    // This test has no fixture, so it moves into the temporary folder itself and makes and stops
    // its own manager.
    DataFolder folder;
    const std::string path = std::string("hit.png");
    // 3 x 3 alpha: 127 and 128 around the 0.5 threshold.
    std::vector<uint32_t> pixels(9, 0x00000000u);
    // Pixel (1, 0) has alpha 128 and pixel (0, 1) has alpha 127, on either side of the bit mask's
    // cutoff.
    pixels[1] = 0x80000000u;
    pixels[3] = 0x7F000000u;
    pixels[4] = 0xFF000000u;
    WriteFile(path, EncodePng(3, 3, 6, 8, pixels));
    auto manager = ResourceManager::Create(nullptr, std::make_shared<ObjectFactory>());
    auto node = std::make_shared<PropertyNode>("hit", "Mask");
    node->AddValue(PropertyValue::FromString("bitmask", path, true));
    node->AddValue(PropertyValue::FromString("archive", "file", true));
    Mask mask;
    mask.SetupFromProperties(node.get());
    EXPECT_EQ(mask.GetKind(), Mask::kBitMask);
    mask.Load(*manager);
    ASSERT_TRUE(mask.GetMaskData());
    EXPECT_EQ(mask.GetMaskData()->GetBitsPerElement(), 1);
    // Nine pixels at one bit each round up to two bytes.
    EXPECT_EQ(mask.GetMaskData()->GetData().size(), 2u);
    EXPECT_TRUE(mask.GetMaskData()->GetBit(1, 0));  // 128
    EXPECT_FALSE(mask.GetMaskData()->GetBit(0, 1)); // 127
    EXPECT_NE(mask.ToString().find(" Mask"), std::string::npos);

    Mask missing;
    missing.SetFile(std::string("no-mask.png"));
    missing.Load(*manager);
    EXPECT_EQ(missing.GetError(), kResourceErrorFileNotFound);
    Mask unnamed;
    unnamed.Load(*manager);
    EXPECT_EQ(unnamed.GetError(), kResourceErrorEmptyFileName);

    auto data = std::make_shared<MemoryImageData>(4, 4, 0, 0, 0xFF000000u);
    // Only part of the frame lies on the 4 x 4 data. Mask byte 0 is opaque data, and byte 15 falls
    // outside the data and reads as zero.
    auto frame = std::make_shared<ImageFrame>(2, 2, 4, 4, 0.0f, 0.0f, data, 4, 4); // half outside
    Mask fromFrame(frame, Mask::kAlphaMask, 0.5f);
    ASSERT_TRUE(fromFrame.GetMaskData());
    EXPECT_TRUE(fromFrame.IsLoaded());
    EXPECT_EQ(fromFrame.GetMaskData()->GetData()[0], 0xFF);
    EXPECT_EQ(fromFrame.GetMaskData()->GetData()[15], 0x00);
    manager->StopThread();
}

TEST_F(ResourceImageFixture, DeclaredResourcesLoadThroughTheirFactories)
{
    WriteFile("bg.png", EncodePng(4, 4, 6, 8, Gradient(4, 4)));
    WriteFile("hit.png", EncodePng(2, 2, 6, 8, {0xFF000000u, 0, 0, 0xFF000000u}));
    auto factory = std::make_shared<ObjectFactory>();
    // Factories are registered under the class names that the child nodes declare, so the section
    // builds a ResourceImage for "Image" and a Mask for "Mask".
    factory->RegisterSharedFactory("Image", std::make_shared<ResourceImage::_Factory>(m_Renderer));
    factory->RegisterSharedFactory("Mask", std::make_shared<Mask::_Factory>());
    auto node = std::make_shared<PropertyNode>("room", "Section");
    node->AddValue(PropertyValue::FromString("name", "room", true));
    auto bg = node->AddNode("bg", "Image");
    bg->AddValue(PropertyValue::FromString("file", "bg.png", true));
    bg->AddValue(PropertyValue::FromString("archive", "file", true));
    auto hit = node->AddNode("hit", "Mask");
    hit->AddValue(PropertyValue::FromString("bitmask", "hit.png", true));
    hit->AddValue(PropertyValue::FromString("archive", "file", true));
    auto section = std::make_shared<ResourceSection>();
    section->SetupFromProperties(node.get(), *factory);
    m_Manager->AddSection(section);

    // GetResourceAs gets the image through the manager, and the test requires that its image is
    // present.
    auto image = m_Manager->GetResourceAs<ResourceImage>("room", "bg");
    ASSERT_TRUE(image && image->GetImage());
    // The typed lookups give the image or mask, nothing for another class.
    EXPECT_EQ(m_Manager->GetSectionImage("room", "bg"), image->GetImage());
    EXPECT_EQ(m_Manager->GetImage("room:bg"), image->GetImage());
    // The image is expected to be found by section and name, by "room:bg", and by its bare name.
    EXPECT_EQ(m_Manager->GetImage("bg"), image->GetImage());
    EXPECT_FALSE(m_Manager->GetSectionImage("room", "hit"));
    EXPECT_FALSE(m_Manager->GetMask("room", "bg"));
    EXPECT_FALSE(m_Manager->GetImage("room:none"));
    auto mask = m_Manager->GetMask("room", "hit");
    ASSERT_TRUE(mask && mask->GetMaskData());
    EXPECT_TRUE(mask->GetMaskData()->GetBit(0, 0));
    EXPECT_FALSE(mask->GetMaskData()->GetBit(1, 0));
    // The byte mask of a frame's alpha, as hit masks without a mask file build it.
    auto alpha = ReadFrameAlpha(*image->GetImage()->GetFirstFrame());
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->GetWidth(), 4);
    EXPECT_EQ(alpha->GetData()[0], 0xFF);
}
