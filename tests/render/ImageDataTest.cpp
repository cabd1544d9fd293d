/*
 * Unit tests for image data locking, transparent clearing of a padded texture, the image manager's
 * idle release and bookkeeping, and the frame grid of an Image. They use MemoryImageData, which
 * counts its DoLock and DoUnlock calls, so a test can tell a nested lock from one that reaches the
 * underlying image. The manager test moves time only through SetCurrentTime on a timed task
 * manager whose clock stands still.
 */
#include "ImageFixtures.h"

#include "engine/core/base/TaskManager.h"
#include "engine/render/ImageManager.h"
#include "engine/scene/Image.h"

#include <gtest/gtest.h>

using namespace Ov2;
using Ov2::Test::MemoryImageData;

TEST(Lockable, ReadOnlyThenWriteFailsWriteThenReadNests)
{
    MemoryImageData image(4, 4);
    // A read-only lock refuses a later write lock, and the refused call leaves the count at one.
    ASSERT_TRUE(image.Lock(true));
    EXPECT_FALSE(image.Lock(false));
    EXPECT_EQ(image.GetLockCount(), 1);
    EXPECT_TRUE(image.Unlock());
    EXPECT_EQ(image.doUnlocks, 1);

    ASSERT_TRUE(image.Lock(false));
    // Inside a write lock a read lock nests: the count goes to 2, and DoUnlock runs only when the
    // count falls back to zero, so doUnlocks stays 1 after the inner Unlock.
    EXPECT_TRUE(image.Lock(true));
    EXPECT_EQ(image.GetLockCount(), 2);
    EXPECT_TRUE(image.Unlock());
    EXPECT_EQ(image.doUnlocks, 1);
    EXPECT_TRUE(image.Unlock());
    EXPECT_EQ(image.doUnlocks, 2);
    EXPECT_EQ(image.doLocks, 2);
    // Unlocking an unlocked image does nothing.
    EXPECT_TRUE(image.Unlock());
    EXPECT_EQ(image.doUnlocks, 2);
}

TEST(Lockable, FailedLockStaysUnlocked)
{
    MemoryImageData image(4, 4);
    // With DoLock failing, the image must not be counted as locked.
    image.failLock = true;
    EXPECT_FALSE(image.Lock(false));
    EXPECT_FALSE(image.IsLocked());
}

TEST(ImageData, ClearTransparentAddsOneBorderColumnAndRow)
{
    struct Case {
        uint32_t w, h, tw, th, clearedW, clearedH;
    } cases[] = {{100, 60, 128, 64, 101, 61}, {128, 64, 128, 64, 128, 64}};
    for (const Case& c : cases) {
        MemoryImageData image(c.w, c.h, c.tw, c.th, 0xDEADBEEF);
        image.ClearTransparent();
        int cleared = 0;
        for (uint32_t y = 0; y < c.th; ++y)
            for (uint32_t x = 0; x < c.tw; ++x)
                cleared += image.At(x, y) == 0x00FFFFFFu;
        EXPECT_EQ(cleared, static_cast<int>(c.clearedW * c.clearedH)) << c.w << "x" << c.h;
        EXPECT_FALSE(image.IsLocked());
    }
}

namespace {

// The clock reports 0 and never sleeps, so the manager sees only the times set by hand.
class FixedClock : public FrameClock {
public:
    int64_t NowMs() override { return 0; }
    void SleepMs(int64_t) override {}
};

} // namespace

TEST(ImageManager, ReleasesIdleRenderTargetsAfter500ms)
{
    auto tasks = std::make_shared<TaskManagerTimed>(std::make_shared<FixedClock>());
    tasks->SetCurrentTime(1000);
    auto manager = std::make_shared<ImageManager>(tasks);
    auto target = std::make_shared<MemoryImageData>(4, 4);
    auto texture = std::make_shared<MemoryImageData>(4, 4);
    target->MarkUsed(); // no manager on the fixture: last use 0
    manager->Register(target, false);
    manager->Register(texture, true);

    // The target was last used at 0, so at 500 it has been idle exactly 500 ms and stays; at 501
    // it is released.
    tasks->SetCurrentTime(500);
    manager->Update(16);
    EXPECT_FALSE(target->IsReleased());
    tasks->SetCurrentTime(501);
    manager->Update(16);
    EXPECT_TRUE(target->IsReleased());
    EXPECT_FALSE(texture->IsReleased()); // textures are never released this way

    // Unregistering an image the manager never held leaves both lists as they were.
    manager->Unregister(texture.get());
    EXPECT_EQ(manager->GetTextureCount(), 0u);
    MemoryImageData stranger(1, 1);
    manager->Unregister(&stranger);
    EXPECT_EQ(manager->GetRenderTargetCount(), 1u);

    // The test expects the manager not to keep the task manager alive and to report time 0 without
    // it.
    tasks.reset();
    EXPECT_EQ(manager->GetTime(), 0);
}

TEST(ImageManager, DestroyedImagesLeaveTheLists)
{
    auto manager = std::make_shared<ImageManager>(nullptr);
    {
        // An image made with the manager unregisters itself.
        class Managed : public MemoryImageData {
        public:
            explicit Managed(const std::shared_ptr<ImageManager>& m) : MemoryImageData(2, 2)
            {
                // Setting the manager by hand lets the destructor unregister the image; the count
                // falls to 0 at the end of the scope, so registering does not keep the image
                // alive.
                m_ImageManager = m;
            }
        };
        auto image = std::make_shared<Managed>(manager);
        manager->Register(image, false);
        EXPECT_EQ(manager->GetRenderTargetCount(), 1u);
    }
    EXPECT_EQ(manager->GetRenderTargetCount(), 0u);
}

TEST(ImageTexture, GridImages)
{
    auto data = std::make_shared<MemoryImageData>(300, 200, 512, 256);
    // Five frames in three columns make two rows of 100 x 100 frames, 300 / 3 wide and 200 / 2
    // high; frame 4 lands at column 1, row 1.
    auto image = std::make_shared<Image>(5, 3, data);
    ASSERT_EQ(image->GetFrameCount(), 5);
    const int expected[5][2] = {{0, 0}, {100, 0}, {200, 0}, {0, 100}, {100, 100}};
    for (int i = 0; i < 5; ++i) {
        auto frame = image->GetFrame(i);
        EXPECT_EQ(frame->GetX(), expected[i][0]);
        EXPECT_EQ(frame->GetY(), expected[i][1]);
        EXPECT_EQ(frame->GetWidth(), 100);
        EXPECT_EQ(frame->GetHeight(), 100);
    }
    // Texture coordinates divide by the texture size, 512 x 256, not the image size.
    EXPECT_FLOAT_EQ(image->GetFrame(4)->GetU(), 100.0f / 512.0f);
    EXPECT_FLOAT_EQ(image->GetFrame(4)->GetVSize(), 100.0f / 256.0f);
    for (auto bad : {std::make_shared<Image>(0, 3, data), std::make_shared<Image>(2, 0, data),
                     std::make_shared<Image>(1, 1, nullptr)})
        EXPECT_EQ(bad->GetFrameCount(), 0);
    // A frame addresses its pixels from its own corner.
    EXPECT_EQ(image->GetFrame(4)->PixelAddress(2, 3), data->PixelAddress(102, 103));

    ASSERT_TRUE(image->LockFirstFrame());
    EXPECT_FALSE(data->Lock(false)); // a read-only lock is open
    EXPECT_TRUE(image->UnlockFirstFrame());
    EXPECT_FALSE(Image().LockFirstFrame());
    EXPECT_FALSE(image->CreateGraphics()); // plain memory is no render target
}
