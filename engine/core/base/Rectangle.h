#pragma once

namespace Ov2 {

// Axis-aligned rectangle; y grows downward.
template <class T>
struct Rectangle_t
{
    T x = T();
    T y = T();
    T width = T();
    T height = T();

    Rectangle_t() = default;
    Rectangle_t(T x_, T y_, T w, T h) : x(x_), y(y_), width(w), height(h) {}

    bool operator==(const Rectangle_t& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const Rectangle_t& o) const { return !(*this == o); }

    // True when the given rectangle lies inside this one; edges may touch.
    // False for an empty or negative size on either side.
    bool contains(T rx, T ry, T w, T h) const
    {
        if (width <= 0 || height <= 0 || w < 0 || h < 0)
            return false;
        return rx - x >= 0 && ry - y >= 0 && width >= w + (rx - x) && height >= h + (ry - y);
    }
    bool contains(const Rectangle_t& r) const { return contains(r.x, r.y, r.width, r.height); }

    // True when the areas overlap; touching edges do not intersect.
    bool Intersects(T rx, T ry, T w, T h) const
    {
        if (width <= 0 || height <= 0 || w < 0 || h < 0)
            return false;
        return w + (rx - x) > 0 && h + (ry - y) > 0 && rx - x < width && ry - y < height;
    }
    bool Intersects(const Rectangle_t& r) const { return Intersects(r.x, r.y, r.width, r.height); }

    // Half-open: the left and top edges are inside, the right and bottom ones outside.
    bool ContainsPoint(T px, T py) const
    {
        return px - x >= 0 && py - y >= 0 && px - x < width && py - y < height;
    }
};

using RectangleF = Rectangle_t<float>;

} // namespace Ov2
