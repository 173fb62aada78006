#pragma once

// The pixels around a point, for the magnifier: plain values, no toolkit.

#include <algorithm>
#include <array>

#include "colour/colour_value.h"

namespace platform {

struct ScreenPoint {
    int x = 0;
    int y = 0;

    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// A rectangle of screen pixels: x and y are the first column and row.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    [[nodiscard]] constexpr int Right() const { return x + width; }  // one past the last column
    [[nodiscard]] constexpr int Bottom() const { return y + height; }
    [[nodiscard]] constexpr bool Empty() const { return width <= 0 || height <= 0; }
    [[nodiscard]] constexpr bool Contains(ScreenPoint p) const {
        return p.x >= x && p.x < Right() && p.y >= y && p.y < Bottom();
    }
    [[nodiscard]] constexpr bool Contains(const ScreenRect& r) const {
        return r.x >= x && r.y >= y && r.Right() <= Right() && r.Bottom() <= Bottom();
    }
    [[nodiscard]] constexpr bool Intersects(const ScreenRect& r) const {
        return !Empty() && !r.Empty() && r.x < Right() && x < r.Right() && r.y < Bottom() &&
               y < r.Bottom();
    }
    [[nodiscard]] constexpr ScreenRect Intersection(const ScreenRect& r) const {
        const int left = std::max(x, r.x);
        const int top = std::max(y, r.y);
        const int right = std::min(Right(), r.Right());
        const int bottom = std::min(Bottom(), r.Bottom());
        if (right <= left || bottom <= top) {
            return {};
        }
        return {left, top, right - left, bottom - top};
    }
    [[nodiscard]] constexpr ScreenRect United(const ScreenRect& r) const {
        const int left = std::min(x, r.x);
        const int top = std::min(y, r.y);
        return {left, top, std::max(Right(), r.Right()) - left,
                std::max(Bottom(), r.Bottom()) - top};
    }

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// What a read gives for a pixel it cannot read, such as a point outside every
// monitor: all 32 bits set, never a colour the program composes.
inline constexpr colour::ColorValue kInvalidPixel = -1;

inline constexpr int kAreaRadius = 5;
inline constexpr int kAreaSide = 2 * kAreaRadius + 1;

// The kAreaSide x kAreaSide pixels centred on one point, row by row. Pixels off
// the screen, or not read, are kInvalidPixel.
struct PixelArea {
    ScreenPoint centre;
    std::array<colour::ColorValue, kAreaSide * kAreaSide> pixels{};

    // An area around `at` with nothing read.
    [[nodiscard]] static constexpr PixelArea Unread(ScreenPoint at) {
        PixelArea area{at, {}};
        area.pixels.fill(kInvalidPixel);
        return area;
    }
    // dx and dy from -kAreaRadius to kAreaRadius.
    [[nodiscard]] constexpr colour::ColorValue At(int dx, int dy) const {
        return pixels[static_cast<std::size_t>((dy + kAreaRadius) * kAreaSide + dx + kAreaRadius)];
    }
    constexpr void Set(int dx, int dy, colour::ColorValue value) {
        pixels[static_cast<std::size_t>((dy + kAreaRadius) * kAreaSide + dx + kAreaRadius)] = value;
    }

    friend bool operator==(const PixelArea&, const PixelArea&) = default;
};

// The area's rectangle on the whole screen.
[[nodiscard]] constexpr ScreenRect AreaAround(ScreenPoint centre) {
    return {centre.x - kAreaRadius, centre.y - kAreaRadius, kAreaSide, kAreaSide};
}

// The part of the area around `centre` that a read can take from a screen of
// `screen` (a read of anything outside it fails as a whole); empty when none.
[[nodiscard]] constexpr ScreenRect ReadableArea(ScreenPoint centre, const ScreenRect& screen) {
    return AreaAround(centre).Intersection(screen);
}

}  // namespace platform
