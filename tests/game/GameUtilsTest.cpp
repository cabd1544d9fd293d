/*
 * Checks the string, sprite-hit, folder-listing and data-file helpers of the game utilities
 * against small inputs built in each test. The alpha tests share one fixture sprite whose frame
 * pixels have graded alpha inside an opaque texture, so any read outside the frame would register
 * as a hit. The file tests make real files under a temporary folder and remove them at the end.
 * The archive test installs a global data archive and resets it to null, so later tests see loose
 * files only.
 */
#include "engine/core/base/Archive.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Storage.h"
#include "engine/scene/Image.h"
#include "engine/scene/Sprite.h"
#include "game/GameUtils.h"
#include "game/MistLayer.h"
#include "tests/render/ImageFixtures.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>

using namespace Ov2;
using test::TempPath;
using test::WriteText;

TEST(GameUtils, CaseConversionTouchesAsciiLettersOnly)
{
    const std::string utf8 = "\xC3\xA4" "bc-\xC3\x84Z9";  // "äbc-ÄZ9"
    EXPECT_EQ(ToUpper(utf8), "\xC3\xA4" "BC-\xC3\x84Z9");
    EXPECT_EQ(ToLower(utf8), "\xC3\xA4" "bc-\xC3\x84z9");
    // The embedded NUL must not end the conversion: the letter after it is still upper-cased and
    // the length stays 3.
    EXPECT_EQ(ToUpper(std::string("a\0b", 3)), std::string("A\0B", 3));
}

namespace {

// A 4 x 2 sprite at (10, 10) whose frame sits at (2, 1) of a 8 x 4 texture;
// the frame's alpha runs 0, 1, 128, 255 along each row. A pixel outside the
// frame is opaque, so that reading it would show.
struct AlphaTestSprite {
    AlphaTestSprite()
    {
        // Opaque black everywhere first; the frame rows written next overwrite only the 4 x 2
        // block starting at texel (2, 1).
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                data->Set(x, y, 0xFF000000u);
        const uint32_t alphas[] = {0, 1, 128, 255};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                data->Set(2 + x, 1 + y, alphas[x] << 24);
        auto frame = std::make_shared<ImageFrame>(2, 1, 4, 2, 0.0f, 0.0f, data, 8, 4);
        sprite = std::make_shared<Sprite>(10.0f, 10.0f, std::make_shared<Image>(std::vector{frame}));
    }
    std::shared_ptr<Test::MemoryImageData> data = std::make_shared<Test::MemoryImageData>(8, 4);
    std::shared_ptr<Sprite> sprite;
};

} // namespace

TEST(GameUtils, IsInsideAlphaComparesTheFramePixelWithTheThreshold)
{
    AlphaTestSprite fixture;
    Sprite& sprite = *fixture.sprite;
    struct Case {
        // Global x of the probe; y is fixed at 11.5 (the second frame row), so x - 10 picks the
        // column: 10.5 hits alpha 0, 11.5 alpha 1, 12.5 alpha 128, 13.5 alpha 255.
        float x, threshold;
        bool hit;
    } cases[] = {
        {10.5f, 0.0f, false}, {11.5f, 0.0f, true},  {13.5f, 0.0f, true},  // threshold 0: alpha >= 1
        {13.5f, 1.0f, false}, {12.5f, 0.5f, true},  {11.5f, 0.5f, false}, // threshold 1: nothing
        {13.5f, -0.1f, false},                                            // negative threshold
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsInsideAlpha(sprite, c.x, 11.5f, c.threshold), c.hit) << c.x << " " << c.threshold;
    // Every lock taken to read a pixel must be released, whatever the result was.
    EXPECT_EQ(fixture.data->doLocks, fixture.data->doUnlocks);
    EXPECT_FALSE(fixture.data->IsLocked());
}

TEST(GameUtils, IsInsideAlphaMissesOutsideTheFrame)
{
    AlphaTestSprite fixture;
    for (float x : {9.5f, 14.5f, 100.0f})
        EXPECT_FALSE(IsInsideAlpha(*fixture.sprite, x, 10.5f, 0.0f)) << x;
    // y 12.5 is below the two frame rows (10 to 12), so even the opaque column misses.
    EXPECT_FALSE(IsInsideAlpha(*fixture.sprite, 13.5f, 12.5f, 0.0f));

    // A sprite larger than its frame: the geometry hits, the opaque texture
    // beside the frame is never read.
    fixture.sprite->SetSize(8, 4);
    // With the sprite now 8 x 4 (x 10 to 18, y 10 to 14), x 13.5 still maps to frame column 3 with
    // alpha 255.
    EXPECT_TRUE(IsInsideAlpha(*fixture.sprite, 13.5f, 10.5f, 0.0f));
    // Columns 4 and 7 are inside the enlarged sprite but past the frame's 4 columns, where the
    // texture is opaque.
    for (float x : {14.5f, 17.5f})
        EXPECT_FALSE(IsInsideAlpha(*fixture.sprite, x, 10.5f, 0.0f)) << x;
    EXPECT_FALSE(IsInsideAlpha(*fixture.sprite, 11.5f, 13.5f, 0.0f));

    // A failed lock of the image data makes the test expect a miss even on the fully opaque pixel.
    fixture.data->failLock = true;
    EXPECT_FALSE(IsInsideAlpha(*fixture.sprite, 13.5f, 10.5f, 0.0f));
}

TEST(GameUtils, IsInsideAlphaWithoutAnImageUsesTheGeometryButAMistNeverHits)
{
    Sprite sprite(0, 0, 20, 20);
    // Without an image only the rectangle counts, so even threshold 1, which no alpha passes,
    // hits.
    EXPECT_TRUE(IsInsideAlpha(sprite, 5, 5, 1.0f));
    EXPECT_FALSE(IsInsideAlpha(sprite, 25, 5, 0.0f));

    // An imageless mist lets clicks through.
    Ov2::SmartPtr<MistLayer> mist(new MistLayer());
    mist->SetSize(20, 20);
    ASSERT_TRUE(mist->IsInside(5, 5));
    EXPECT_FALSE(IsInsideAlpha(*mist, 5, 5, 0.0f));
}

TEST(GameUtils, ListFolderSortsNamesAndReportsMissingFolders)
{
    const std::string folder = TempPath("listfolder");
    DeleteFolderContents(folder);
    std::vector<std::string> names = {"kept"};
    // A missing folder gives false and leaves the vector as it was.
    EXPECT_FALSE(ListFolder(folder, names));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});

    CreateDirectories(folder);
    EXPECT_TRUE(ListFolder(folder, names));
    // An empty folder succeeds and adds nothing; the vector is not cleared, which is why the test
    // clears it before the next listing.
    EXPECT_EQ(names, std::vector<std::string>{"kept"});

    WriteText(folder + "/b.txt", "b");
    WriteText(folder + "/a.txt", "a");
    CreateDirectories(folder + "/c");
    names.clear();
    EXPECT_TRUE(ListFolder(folder, names));
    // Directories are listed along with files, and names come back sorted regardless of creation
    // order.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c"}));
    DeleteFolderContents(folder);
}

TEST(GameUtils, DataFileExistsFindsLooseEncipheredAndArchivedFiles)
{
    const std::string folder = TempPath("datafiles");
    DeleteFolderContents(folder);
    CreateDirectories(folder);
    WriteText(folder + "/loose.xml", "x");
    WriteText(folder + "/secret.xml.!", "x");
    EXPECT_TRUE(DataFileExists(folder + "/loose.xml"));
    // Only "secret.xml.!" is on disk; asking for the plain name must find the enciphered one.
    EXPECT_TRUE(DataFileExists(folder + "/secret.xml"));
    EXPECT_FALSE(DataFileExists(folder + "/absent.xml"));
    // A folder is not a data file even though the path exists.
    EXPECT_FALSE(DataFileExists(folder));

    const std::string zipPath = folder + "/data.dat";
    zipFile zip = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    for (const char* name : {"props/inside.xml", "props/hidden.xml.!"}) {
        zip_fileinfo info = {};
        ASSERT_EQ(zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        zipWriteInFileInZip(zip, "x", 1);
        zipCloseFileInZip(zip);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    SetDataArchive(std::make_shared<FileArchive>(zipPath, kStorageArchive));
    EXPECT_TRUE(DataFileExists("props/inside.xml"));
    // Backslash separators must match the archive's forward-slash entry, and the ".!" suffix is
    // found as in loose files.
    EXPECT_TRUE(DataFileExists("props\\hidden.xml"));
    EXPECT_FALSE(DataFileExists("props/other.xml"));
    // The data archive is global state; clearing it keeps later tests from looking inside this
    // deleted zip.
    SetDataArchive(nullptr);
    DeleteFolderContents(folder);
}
