// What the story's films and the ending look like, measured on pictures of
// 0xAARRGGBB rows: green light, and the films' skip caption.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

// The story is lit by lamps at dusk: no patch of a picture is green. A patch
// (16 x 16 pixels, averaged, so that no edge or single pixel counts) is
// green when its green stands this far above both its red and its blue.
constexpr int kGreenPatch = 16;
constexpr double kGreenMargin = 8.0;

struct GreenestPatch {
    double lead = -255.0; // how far its green stands above its red and blue
    int x = 0;
    int y = 0;
    bool Green() const { return lead > kGreenMargin; }
    std::string Describe() const
    {
        return "green " + std::to_string(int(lead)) + " over red and blue at (" + std::to_string(x) + ", " +
               std::to_string(y) + ")";
    }
};

inline GreenestPatch FindGreenestPatch(const std::vector<uint32_t>& pixels, int width, int height)
{
    GreenestPatch greenest;
    if (pixels.size() < size_t(width) * height)
        return greenest;
    for (int top = 0; top + kGreenPatch <= height; top += kGreenPatch)
        for (int left = 0; left + kGreenPatch <= width; left += kGreenPatch) {
            double sum[3] = {0.0, 0.0, 0.0};
            for (int y = top; y < top + kGreenPatch; ++y)
                for (int x = left; x < left + kGreenPatch; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += (pixels[size_t(y) * width + x] >> (16 - 8 * c)) & 0xFF;
            const double lead = (sum[1] - std::max(sum[0], sum[2])) / (kGreenPatch * kGreenPatch);
            if (lead > greenest.lead)
                greenest = {lead, left, top};
        }
    return greenest;
}

// The films' skip caption, "CLICK TO SKIP", lies in this box at the bottom
// right of the 1024 x 768 picture, where the floor is dark.
constexpr int kCaptionX = 860, kCaptionY = 716, kCaptionWidth = 150, kCaptionHeight = 28;

// Light pixels in the caption's box: the caption.
inline bool HasSkipCaption(const std::vector<uint32_t>& box)
{
    return std::any_of(box.begin(), box.end(),
                       [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 300; });
}

// The caption's box cut out of a whole picture.
inline std::vector<uint32_t> CaptionBox(const std::vector<uint32_t>& pixels, int width)
{
    std::vector<uint32_t> box;
    for (int y = kCaptionY; y < kCaptionY + kCaptionHeight; ++y)
        for (int x = kCaptionX; x < kCaptionX + kCaptionWidth; ++x)
            if (size_t(y) * width + x < pixels.size())
                box.push_back(pixels[size_t(y) * width + x]);
    return box;
}

} // namespace test
