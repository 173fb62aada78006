#pragma once

// Where a point of XWayland's root lands on a Wayland compositor's outputs.
// XWayland lays its root out in the compositor's logical pixels (the layout
// that xdg-output reports), while a screen capture holds an output's physical
// pixels. Plain values and arithmetic, no connection, so every scale can be
// checked headless.
//
// At a fractional scale the compositor reports the logical size rounded to
// whole pixels (1024 physical at 1.5 is 682 or 683 logical), so the ratio of
// the two sizes is not the scale. The scale is taken as the simplest fraction
// that both sizes allow, which is the scale the user set (3/2, 5/4, 7/4...).

#include <optional>
#include <span>

#include "platform/pixel_area.h"

namespace platform::wayland {

// An exact scale factor, numerator over denominator, both positive.
struct Scale {
    int numerator = 1;
    int denominator = 1;

    [[nodiscard]] constexpr double Value() const {
        return static_cast<double>(numerator) / denominator;
    }
    friend bool operator==(const Scale&, const Scale&) = default;
};

// One output as the compositor describes it.
struct OutputGeometry {
    ScreenRect logical;      // its place in the layout: XWayland's root coordinates
    int physicalWidth = 0;   // its current mode: the pixels a capture of it holds
    int physicalHeight = 0;  //
    int transform = 0;       // wl_output.transform; only 0 (normal) can be read

    [[nodiscard]] bool Readable() const {
        return !logical.Empty() && physicalWidth > 0 && physicalHeight > 0 && transform == 0;
    }
    friend bool operator==(const OutputGeometry&, const OutputGeometry&) = default;
};

// The scale that turns the output's logical size into its physical size.
[[nodiscard]] Scale ScaleOf(const OutputGeometry& output);

// A physical pixel of one output: `output` indexes the list it was found in.
struct OutputPixel {
    int output = -1;
    ScreenPoint pixel;

    friend bool operator==(const OutputPixel&, const OutputPixel&) = default;
};

// The physical pixel under the centre of the logical pixel `at`, on the first
// readable output whose logical rectangle holds it; nothing in a gap between
// outputs or outside them all.
[[nodiscard]] std::optional<OutputPixel> MapToOutput(std::span<const OutputGeometry> outputs,
                                                     ScreenPoint at);

// Every physical pixel of `output` that the layout rectangle `logical` touches,
// even in part; empty when it misses the output.
[[nodiscard]] ScreenRect PhysicalCover(const OutputGeometry& output, const ScreenRect& logical);

// A region to capture around a layout rectangle, in the output's own logical
// coordinates as zwlr_screencopy_manager_v1.capture_output_region takes them:
// `logical` clipped to the output, its left and top edge moved out to a
// multiple of the scale's denominator, so that the region starts on a whole
// physical pixel whatever rounding the compositor uses. Empty when it misses.
[[nodiscard]] ScreenRect CaptureRegion(const OutputGeometry& output, const ScreenRect& logical);

// Where a region from CaptureRegion starts in the output's physical pixels.
[[nodiscard]] ScreenPoint RegionOrigin(const OutputGeometry& output, const ScreenRect& region);

}  // namespace platform::wayland
