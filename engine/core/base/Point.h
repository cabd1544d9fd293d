/*
 * A plain two-component value of type T, zero-initialised for arithmetic types, with componentwise
 * sum and difference, scaling by one scalar and exact equality; PointF fixes T to float.
 */
#pragma once

namespace Ov2 {

template <class T>
struct Point_t
{
    T x = T();
    T y = T();

    Point_t() = default;
    Point_t(T x_, T y_) : x(x_), y(y_) {}

    Point_t operator+(const Point_t& o) const { return Point_t(x + o.x, y + o.y); }
    Point_t operator-(const Point_t& o) const { return Point_t(x - o.x, y - o.y); }
    Point_t operator*(T f) const { return Point_t(x * f, y * f); }
    bool operator==(const Point_t& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point_t& o) const { return !(*this == o); }
};

using PointF = Point_t<float>;

} // namespace Ov2
