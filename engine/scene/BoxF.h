#pragma once

#include <algorithm>
#include <cfloat>

namespace Ov2 {

// Bounding box by its edges. The empty box (left and top at the largest
// float, right and bottom at its negative) is the neutral element of Unite.
struct BoxF
{
    float left = FLT_MAX;
    float top = FLT_MAX;
    float right = -FLT_MAX;
    float bottom = -FLT_MAX;

    BoxF() = default;
    BoxF(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

    bool IsEmpty() const { return left > right || top > bottom; }

    void Unite(const BoxF& other)
    {
        left = std::min(left, other.left);
        top = std::min(top, other.top);
        right = std::max(right, other.right);
        bottom = std::max(bottom, other.bottom);
    }
};

} // namespace Ov2
