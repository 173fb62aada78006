#pragma once

// A point and a rectangle of whole pixels on one grid. The program works on
// more than one grid (X's root, and on a wlroots desktop each output's own
// pixels, at its scale and turned by its transform); `Grid` names which, so
// that a point of one grid given where another's is meant does not compile.
// The grid is a tag only: the types hold nothing else and convert to nothing.

#include <algorithm>

namespace platform {

template <class Grid>
struct PixelPoint {
    int x = 0;
    int y = 0;

    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// x and y are the first column and row.
template <class Grid>
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    [[nodiscard]] constexpr int Right() const { return x + width; }  // one past the last column
    [[nodiscard]] constexpr int Bottom() const { return y + height; }
    [[nodiscard]] constexpr bool Empty() const { return width <= 0 || height <= 0; }
    [[nodiscard]] constexpr bool Contains(PixelPoint<Grid> p) const {
        return p.x >= x && p.x < Right() && p.y >= y && p.y < Bottom();
    }
    [[nodiscard]] constexpr bool Contains(const PixelRect& r) const {
        return r.x >= x && r.y >= y && r.Right() <= Right() && r.Bottom() <= Bottom();
    }
    [[nodiscard]] constexpr bool Intersects(const PixelRect& r) const {
        return !Empty() && !r.Empty() && r.x < Right() && x < r.Right() && r.y < Bottom() &&
               y < r.Bottom();
    }
    [[nodiscard]] constexpr PixelRect Intersection(const PixelRect& r) const {
        const int left = std::max(x, r.x);
        const int top = std::max(y, r.y);
        const int right = std::min(Right(), r.Right());
        const int bottom = std::min(Bottom(), r.Bottom());
        if (right <= left || bottom <= top) {
            return {};
        }
        return {left, top, right - left, bottom - top};
    }
    [[nodiscard]] constexpr PixelRect United(const PixelRect& r) const {
        const int left = std::min(x, r.x);
        const int top = std::min(y, r.y);
        return {left, top, std::max(Right(), r.Right()) - left,
                std::max(Bottom(), r.Bottom()) - top};
    }

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace platform
