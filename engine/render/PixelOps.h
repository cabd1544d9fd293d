#pragma once

#include <cstdint>

namespace Ov2 {

class ImageData;
class ImageFrame;

// Operations on the 32-bit 0xAARRGGBB pixels of images. Each locks what it
// touches and unlocks it again; false when a lock fails. Rectangles are
// clamped to the frame (or, for the border operations, to the texture), so
// no operation reaches outside the pixels of its image.

// Channel sets: bits 8 alpha, 4 red, 2 green, 1 blue.
enum : int { kChannelBlue = 1, kChannelGreen = 2, kChannelRed = 4, kChannelAlpha = 8 };

bool CopyImageChannels(ImageFrame& destination, ImageFrame& source, int channels, int sourceX, int sourceY,
                       int width, int height, int destinationX, int destinationY);
bool MaxImageAlpha(ImageFrame& source, ImageFrame& destination, int width, int height, int destinationX,
                   int destinationY);
// The same from a rectangle of the source that starts at (sourceX, sourceY).
bool MaxImageAlpha(ImageFrame& source, int sourceX, int sourceY, ImageFrame& destination, int width, int height,
                   int destinationX, int destinationY);
bool ClearImageChannels(ImageFrame& frame, int x, int y, int width, int height, int channels);
bool FillImageRect(ImageFrame& frame, int x, int y, int width, int height, uint32_t value);
bool BlendImageRect(ImageFrame& source, int sourceX, int sourceY, int width, int height, ImageFrame& destination,
                    int destinationX, int destinationY, float opacity);

// Copies the rectangle's outermost pixels one pixel outward (corners of the
// border are not written). Border pixels outside the texture are skipped.
bool ExtendImageEdges(ImageData& image, int x, int y, int width, int height);
// Gives fully transparent pixels of the rectangle the colour (not the alpha)
// of their first visible neighbour.
bool BleedTransparentPixels(ImageData& image, int x, int y, int width, int height);

} // namespace Ov2
