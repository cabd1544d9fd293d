#pragma once

#include <memory>

namespace Ov2 {

class Graphics;
class Image;
class ImageData;

// The operations of images that need the texture behind their frames.

// Rows of a grid of frameCount frames in columnCount columns (both at
// least 1): ceil(frames / columns), without overflow.
int GridRows(int frameCount, int columnCount);
// Cuts the whole ImageData into frameCount frames in columnCount columns
// (rows = ceil(frames / columns), integer frame sizes). Empty without data
// or with a count below 1.
std::shared_ptr<Image> CreateGridImage(int frameCount, int columnCount, const std::shared_ptr<ImageData>& data);
// Read-only lock of frame 0's data; false when there is no frame.
bool LockFirstFrame(const Image& image);
bool UnlockFirstFrame(const Image& image);
// A drawing context rendering into frame 0; empty when the image has no
// frame or its data is not a render target.
std::shared_ptr<Graphics> CreateGraphics(const Image& image);

} // namespace Ov2
