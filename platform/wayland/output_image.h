#pragma once

// The latest known pixels of one output, in its physical pixels, built from
// screen captures. Where the compositor draws the pointer's cursor into the
// frame itself (a software cursor), every capture holds the cursor wherever it
// was; so each capture is merged except around the places the pointer was
// while it was taken, which keep what an earlier capture, taken while the
// pointer was elsewhere, showed. A pixel that no capture showed free of the
// cursor is unknown (kInvalidPixel).

#include <span>
#include <vector>

#include "colour/colour_value.h"
#include "platform/pixel_area.h"
#include "shm_pixels.h"

namespace platform::wayland {

class OutputImage {
public:
    // An image of width x height pixels with none known.
    OutputImage(int width, int height);

    [[nodiscard]] int Width() const { return width_; }
    [[nodiscard]] int Height() const { return height_; }
    // Known pixels; 0 before any capture.
    [[nodiscard]] long Known() const;

    // The pixel at `at`; kInvalidPixel outside the image or where unknown.
    [[nodiscard]] colour::ColorValue At(ScreenPoint at) const;
    // The kAreaSide x kAreaSide pixels around `at`; the result's centre is
    // `label`, which the caller chooses (the logical point that was read).
    [[nodiscard]] PixelArea AreaAround(ScreenPoint at, ScreenPoint label) const;

    // Takes the pixels of `capture`, whose first pixel lies at `origin`, except
    // those inside `keep`, which stay as they were. Returns the pixels taken.
    long Merge(const ShmImage& capture, ScreenPoint origin, const ScreenRect& keep) {
        return MergeExcept(capture, origin, std::span<const ScreenRect>(&keep, 1));
    }
    // The same, keeping whatever lies inside any of the rectangles `keep`.
    long MergeExcept(const ShmImage& capture, ScreenPoint origin, std::span<const ScreenRect> keep);

private:
    int width_;
    int height_;
    std::vector<colour::ColorValue> pixels_;
};

}  // namespace platform::wayland
