// The members of Image and ImageFrame that reach the texture behind the
// frames; they are declared with the classes in engine/scene/Image.h.
#include "engine/render/ImageData.h"
#include "engine/render/RenderTarget.h"
#include "engine/scene/Image.h"

namespace Ov2 {

uint32_t* ImageFrame::PixelAddress(int x, int y) const
{
    // Frame coordinates are shifted by the frame's origin in the shared data, so (0, 0) is the
    // frame's top-left corner.
    return m_Data->PixelAddress(m_X + x, m_Y + y);
}

Image::Image(int frameCount, int columnCount, const std::shared_ptr<ImageData>& data)
    : Image()
{
    // The default constructor runs first, so missing data or a count below 1 leaves an image with
    // no frames.
    if (!data || frameCount <= 0 || columnCount <= 0)
        return;
    const int rows = GridRows(frameCount, columnCount);
    // Frame sizes are truncated: a 100-pixel-wide sheet in 3 columns gives 33-pixel frames.
    const int frameWidth = static_cast<int>(data->GetWidth()) / columnCount;
    const int frameHeight = static_cast<int>(data->GetHeight()) / rows;
    for (int i = 0; i < frameCount; ++i) {
        // Frames fill the grid row by row: with 3 columns, frame 4 sits at column 1 of row 1.
        m_Frames.push_back(std::make_shared<ImageFrame>((i % columnCount) * frameWidth, (i / columnCount) * frameHeight,
                                                        frameWidth, frameHeight, 0.0f, 0.0f, data,
                                                        data->GetTextureWidth(), data->GetTextureHeight()));
    }
}

bool Image::LockFirstFrame() const
{
    auto frame = GetFirstFrame();
    return frame && frame->GetImageData() && frame->GetImageData()->Lock(true);
}

bool Image::UnlockFirstFrame() const
{
    auto frame = GetFirstFrame();
    return frame && frame->GetImageData() && frame->GetImageData()->Unlock();
}

std::shared_ptr<Graphics> Image::CreateGraphics() const
{
    auto frame = GetFirstFrame();
    if (!frame)
        return {};
    // Only data that is also an iRenderTarget can be drawn into; any other data gives an empty
    // result.
    auto target = std::dynamic_pointer_cast<iRenderTarget>(frame->GetImageData());
    return target ? target->CreateGraphics() : nullptr;
}

} // namespace Ov2
