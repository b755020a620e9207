// Points, sizes and rectangles in pixels, as widgets and painters use them.
#pragma once

// Componentwise arithmetic: (10, 20) + (5, -3) is (15, 17); adding a client position to an origin
// this way gives an absolute one.
class ePoint {
public:
    constexpr ePoint() = default;
    constexpr ePoint(int x, int y) : xp(x), yp(y) {}
    constexpr int x() const { return xp; }
    constexpr int y() const { return yp; }
    constexpr ePoint operator+(const ePoint &o) const { return ePoint(xp + o.xp, yp + o.yp); }
    constexpr ePoint operator-(const ePoint &o) const { return ePoint(xp - o.xp, yp - o.yp); }
    constexpr bool operator==(const ePoint &o) const { return xp == o.xp && yp == o.yp; }
    constexpr bool operator!=(const ePoint &o) const { return !(*this == o); }

private:
    int xp = 0, yp = 0;
};

// Nothing here clamps a width or height, so a negative size can be stored.
class eSize {
public:
    constexpr eSize() = default;
    constexpr eSize(int width, int height) : w(width), h(height) {}
    constexpr int width() const { return w; }
    constexpr int height() const { return h; }
    constexpr bool operator==(const eSize &o) const { return w == o.w && h == o.h; }
    constexpr bool operator!=(const eSize &o) const { return !(*this == o); }

private:
    int w = 0, h = 0;
};

// A rectangle; right() and bottom() lie just outside it, so that
// right() - left() == width() and bottom() - top() == height().
class eRect {
public:
    constexpr eRect() = default;
    constexpr eRect(ePoint topLeft, eSize size)
        : l(topLeft.x()),
          t(topLeft.y()),
          r(topLeft.x() + size.width()),
          b(topLeft.y() + size.height())
    {
    }
    // Stores the far edges rather than the size: eRect(10, 20, 30, 40) keeps right 40 and bottom
    // 60.
    constexpr eRect(int left, int top, int width, int height) : l(left), t(top), r(left + width), b(top + height) {}

    constexpr int left() const { return l; }
    constexpr int top() const { return t; }
    constexpr int right() const { return r; }
    constexpr int bottom() const { return b; }
    constexpr int width() const { return r - l; }
    constexpr int height() const { return b - t; }
    constexpr ePoint topLeft() const { return ePoint(l, t); }
    constexpr eSize size() const { return eSize(r - l, b - t); }
    // A zero or negative width or height counts as empty, so the default eRect() is empty.
    constexpr bool isEmpty() const { return r <= l || b <= t; }
    // Left and top edges are inside, right and bottom are not: eRect(10, 20, 30, 40) contains (39,
    // 59) but not (40, 20).
    constexpr bool contains(ePoint p) const { return p.x() >= l && p.x() < r && p.y() >= t && p.y() < b; }
    constexpr eRect translated(ePoint by) const { return eRect(ePoint(l + by.x(), t + by.y()), size()); }
    // The part of this rectangle inside o; empty (0, 0, 0, 0) when they do not meet.
    constexpr eRect intersected(const eRect &o) const
    {
        // Example: (0, 0, 100, 100) with (50, 80, 100, 100) gives left 50, top 80, right 100,
        // bottom 100, that is (50, 80, 50, 20); rectangles that only touch, where right equals
        // left, give the empty rectangle.
        int left = l > o.l ? l : o.l, top = t > o.t ? t : o.t;
        int right = r < o.r ? r : o.r, bottom = b < o.b ? b : o.b;
        return right > left && bottom > top ? eRect(left, top, right - left, bottom - top) : eRect();
    }
    // Compares edges, so two empty rectangles at different places are unequal.
    constexpr bool operator==(const eRect &o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
    constexpr bool operator!=(const eRect &o) const { return !(*this == o); }

private:
    int l = 0, t = 0, r = 0, b = 0;
};
