#pragma once

// The pixels around a point, for the magnifier, and X's root pixels that
// points are given in: plain values, no toolkit.

#include <array>
#include <cstddef>

#include "colour/colour_value.h"
#include "pixel_grid.h"

namespace platform {

// X's root pixels: where X reports the pointer and places windows, and the
// pixels an X server reads. On X11 they are the monitors' device pixels; on
// XWayland they are the compositor's logical pixels, its layout, and an
// output shows each as one or more of its own (wayland/output_map.h).
struct RootPixels;
using ScreenPoint = PixelPoint<RootPixels>;
using ScreenRect = PixelRect<RootPixels>;

// What a read gives for a pixel it cannot read, such as a point outside every
// monitor: all 32 bits set, never a colour the program composes.
inline constexpr colour::ColorValue kInvalidPixel = -1;

inline constexpr int kAreaRadius = 5;
inline constexpr int kAreaSide = 2 * kAreaRadius + 1;

// The kAreaSide x kAreaSide pixels centred on one point, row by row. Pixels off
// the screen, or not read, are kInvalidPixel. The cells are the pixels of what
// was read, one to a cell: X's root pixels where X reads, an output's own
// pixels where a Wayland desktop's composited screen does (at scale 2 the
// area then spans 5.5 root pixels).
struct PixelArea {
    ScreenPoint centre;  // the root pixel that was read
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

// The area's rectangle in root pixels, for a read of X's.
[[nodiscard]] constexpr ScreenRect AreaAround(ScreenPoint centre) {
    return {centre.x - kAreaRadius, centre.y - kAreaRadius, kAreaSide, kAreaSide};
}

// The part of the area around `centre` that a read can take from a screen of
// `screen` (a read of anything outside it fails as a whole); empty when none.
[[nodiscard]] constexpr ScreenRect ReadableArea(ScreenPoint centre, const ScreenRect& screen) {
    return AreaAround(centre).Intersection(screen);
}

}  // namespace platform
