#pragma once

// Where a point of XWayland's root lands on a Wayland compositor's outputs.
// XWayland lays its root out in the compositor's logical pixels (the layout
// that xdg-output reports: ScreenPoint, ScreenRect), while a screen capture
// holds an output's own pixels, its mode's, physical at its scale (OutputPoint,
// OutputRect): the two are different types, and only these functions go from
// one to the other. Plain values and arithmetic, no connection, so every scale
// can be checked headless.
//
// A capture holds the output's buffer as it is scanned out: an output turned
// or mirrored (wl_output.transform) shows that buffer rotated or flipped in
// the layout, so a point is mapped to the output's pixel as shown first, and
// from there to the buffer's pixel. Both are the output's own pixels, in two
// orientations; the names say which.
//
// At a fractional scale the compositor reports the logical size rounded to
// whole pixels (an output 1024 of its own pixels wide at 1.5 is 682 or 683
// logical ones), so the ratio of the two sizes is not the scale. The scale is
// taken as the simplest fraction that both sizes allow, which is the scale the
// user set (3/2, 5/4, 7/4...).

#include <optional>
#include <span>

#include "platform/pixel_area.h"
#include "platform/pixel_grid.h"

namespace platform::wayland {

// An output's own pixels: its mode's, the pixels its buffer and a capture of
// it hold, physical at the output's scale. Never X's root pixels, which are
// the layout's logical ones.
struct OutputPixels;
using OutputPoint = PixelPoint<OutputPixels>;
using OutputRect = PixelRect<OutputPixels>;

// An exact scale factor, numerator over denominator, both positive.
struct Scale {
    int numerator = 1;
    int denominator = 1;

    [[nodiscard]] constexpr double Value() const {
        return static_cast<double>(numerator) / denominator;
    }
    friend bool operator==(const Scale&, const Scale&) = default;
};

// wl_output.transform: the turn counter-clockwise, after a flip about the
// vertical axis for the flipped ones, with which the compositor draws the
// layout into the output's buffer; the screen shows the buffer turned back.
enum Transform : int {
    kNormal = 0,
    kRotated90 = 1,
    kRotated180 = 2,
    kRotated270 = 3,
    kFlipped = 4,
    kFlipped90 = 5,
    kFlipped180 = 6,
    kFlipped270 = 7,
};

// One output as the compositor describes it.
struct OutputGeometry {
    ScreenRect logical;       // its place in the layout: XWayland's root coordinates
    int physicalWidth = 0;    // its current mode, in its own pixels: a capture's buffer
    int physicalHeight = 0;   //
    int transform = kNormal;  // wl_output.transform

    // Whether the output shows its buffer turned a quarter: then the layout
    // sees the mode's height across.
    [[nodiscard]] constexpr bool Turned() const { return (transform & 1) != 0; }
    // Its own pixels as shown, in the layout's orientation.
    [[nodiscard]] constexpr int ShownWidth() const {
        return Turned() ? physicalHeight : physicalWidth;
    }
    [[nodiscard]] constexpr int ShownHeight() const {
        return Turned() ? physicalWidth : physicalHeight;
    }
    [[nodiscard]] bool Readable() const {
        return !logical.Empty() && physicalWidth > 0 && physicalHeight > 0 && transform >= 0 &&
               transform <= kFlipped270;
    }
    friend bool operator==(const OutputGeometry&, const OutputGeometry&) = default;
};

// The scale that turns the output's logical size into the size of its own pixels.
[[nodiscard]] Scale ScaleOf(const OutputGeometry& output);

// A pixel of one output: `output` indexes the list it was found in, `pixel`
// is in its buffer, `shown` the same pixel as the layout shows it.
struct OutputPixel {
    int output = -1;
    OutputPoint pixel;
    OutputPoint shown;

    friend bool operator==(const OutputPixel&, const OutputPixel&) = default;
};

// The output's pixel under the centre of the root pixel `at`, on the first
// readable output whose logical rectangle holds it; nothing in a gap between
// outputs or outside them all.
[[nodiscard]] std::optional<OutputPixel> MapToOutput(std::span<const OutputGeometry> outputs,
                                                     ScreenPoint at);

// Where the output's pixel `shown` lies in its buffer, as the compositor
// turns its layout into the buffer (the inverse of the output's transform); a
// pixel off the output stays off the buffer.
[[nodiscard]] OutputPoint ToBuffer(const OutputGeometry& output, OutputPoint shown);
// The buffer's pixels that a rectangle of the output's pixels as shown holds.
[[nodiscard]] OutputRect ToBuffer(const OutputGeometry& output, const OutputRect& shown);

// Every pixel of `output`'s own, as shown, that the root rectangle `logical`
// touches, even in part; empty when it misses the output.
[[nodiscard]] OutputRect PhysicalCover(const OutputGeometry& output, const ScreenRect& logical);

// A region to capture around a layout rectangle, in the output's own logical
// coordinates as zwlr_screencopy_manager_v1.capture_output_region takes them:
// `logical` clipped to the output, its left and top edge moved out to a
// multiple of the scale's denominator, so that the region starts on a whole
// pixel of the output's own whatever rounding the compositor uses. Empty when
// it misses. The region is in logical pixels, as root pixels are, but counted
// from the output's top-left rather than the root's.
// On an output turned a quarter (90 or 270) compositors disagree on which way
// they turn a region into the buffer (older wlroots, sway 1.7's, turns it with
// the output's transform rather than its inverse, which puts it half a turn
// round the output's centre); so there the region also holds its mirror image
// about the output's centre, which either way lands in the same place.
[[nodiscard]] ScreenRect CaptureRegion(const OutputGeometry& output, const ScreenRect& logical);

// Where a region from CaptureRegion starts in the output's pixels as shown.
[[nodiscard]] OutputPoint RegionOrigin(const OutputGeometry& output, const ScreenRect& region);
// Where a capture of a region from CaptureRegion starts in the output's
// buffer, as wlroots places it: the region turned in logical pixels, then
// scaled.
[[nodiscard]] OutputPoint RegionInBuffer(const OutputGeometry& output, const ScreenRect& region);

// XWayland's root starts at the layout's origin and ends at the outputs'
// right and bottom edge, and X keeps the pointer on it: on an output left of
// or above the origin, X puts the pointer on the root's left or top edge,
// wherever it is. Whether X's position `at` says where the pointer is: false
// where some other place on the outputs would give X the same position.
[[nodiscard]] bool PointerPlaceKnown(std::span<const OutputGeometry> outputs, ScreenPoint at);

}  // namespace platform::wayland
