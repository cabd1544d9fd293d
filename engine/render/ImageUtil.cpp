/*
 * Free functions that cut an ImageData into a grid of frames, lock or unlock the data behind an
 * image's first frame, and open a drawing context on that data when it is a render target. They
 * repeat the logic of the matching Image members in ImageTexture.cpp.
 */
#include "engine/render/ImageUtil.h"

#include "engine/render/ImageData.h"
#include "engine/render/RenderTarget.h"
#include "engine/scene/Image.h"

#include <cstdint>

namespace Ov2 {

int GridRows(int frameCount, int columnCount)
{
    // The sum is taken in 64 bits so a frameCount near the int limit cannot overflow; 7 frames in
    // 3 columns give (7 + 2) / 3 = 3 rows.
    return static_cast<int>((static_cast<int64_t>(frameCount) + columnCount - 1) / columnCount);
}

std::shared_ptr<Image> CreateGridImage(int frameCount, int columnCount, const std::shared_ptr<ImageData>& data)
{
    std::vector<std::shared_ptr<ImageFrame>> frames;
    if (data && frameCount > 0 && columnCount > 0) {
        const int rows = GridRows(frameCount, columnCount);
        const int frameWidth = static_cast<int>(data->GetWidth()) / columnCount;
        // A 90-pixel-tall sheet of 7 frames in 3 columns has 30-pixel rows, and its last row holds
        // one frame.
        const int frameHeight = static_cast<int>(data->GetHeight()) / rows;
        for (int i = 0; i < frameCount; ++i) {
            frames.push_back(std::make_shared<ImageFrame>((i % columnCount) * frameWidth, (i / columnCount) * frameHeight,
                                                          frameWidth, frameHeight, 0.0f, 0.0f, data,
                                                          data->GetTextureWidth(), data->GetTextureHeight()));
        }
    }
    // An image is returned even when no frame was made, so callers get a frameless image rather
    // than null.
    return std::make_shared<Image>(std::move(frames));
}

bool LockFirstFrame(const Image& image)
{
    auto frame = image.GetFirstFrame();
    return frame && frame->GetImageData() && frame->GetImageData()->Lock(true);
}

bool UnlockFirstFrame(const Image& image)
{
    auto frame = image.GetFirstFrame();
    return frame && frame->GetImageData() && frame->GetImageData()->Unlock();
}

std::shared_ptr<Graphics> CreateGraphics(const Image& image)
{
    auto frame = image.GetFirstFrame();
    if (!frame)
        return {};
    auto target = std::dynamic_pointer_cast<iRenderTarget>(frame->GetImageData());
    return target ? target->CreateGraphics() : nullptr;
}

} // namespace Ov2
