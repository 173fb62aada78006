#pragma once

// Where the magnifier goes: beside the pointer, never over the pixel being read,
// its neighbourhood, the arrow or our own window (where the readouts are), and
// wholly on the monitor that holds the pointer. Plain geometry in X's root
// pixels (Qt's device pixels, not its logical ones), no toolkit.

#include <optional>
#include <span>

#include "assets/arrow.h"
#include "platform/pixel_area.h"

namespace picking {

// The pointer's image as the X server shows it, in its root pixels.
struct PointerImage {
    int width = 32;
    int height = 32;
    int hotX = assets::kArrowHotX;
    int hotY = assets::kArrowHotY;
};

// The magnifier's size for a device pixel ratio: kAreaSide cells of 8 device
// pixels at ratio 1, each scaled with the rest of the interface, and under them
// a band for the colour's text, all in a frame.
struct MagnifierSize {
    int cell = 8;
    int frame = 1;
    int band = 0;

    // The width, and the height of the cells in their frame.
    [[nodiscard]] constexpr int Side() const { return platform::kAreaSide * cell + 2 * frame; }
    [[nodiscard]] constexpr int Height() const { return Side() + band; }
};
// `textHeight` is the height of a line of the text in device pixels; the
// band holds it with a frame's width of room above and below.
[[nodiscard]] MagnifierSize MagnifierSizeFor(double devicePixelRatio, int textHeight = 0);

// What the magnifier must leave visible: the pointer's image and the area read
// around its hot spot.
[[nodiscard]] platform::ScreenRect KeepClear(platform::ScreenPoint tip,
                                             const PointerImage& pointer);

// To the right of the pointer, its cells level with the tip; on the left near
// the right edge; below or above when neither side fits. Where that would cover
// `window` (our own, in its frame), the same sides again, slid past the window
// along the pointer's side. Nothing when the pointer is on no monitor or no
// place fits. The `current` place is kept while it stays clear and within half
// a side of the new one, so small moves do not shake it. After a jump from
// `cameFrom` it goes across the jump's line where it fits (below or above
// after a jump sideways, right or left after one up or down), and clear of
// the pointer and its area at `cameFrom`: a pointer that jumps often goes on
// or comes back along the same line, and a read under the magnifier waits
// until it has moved away.
[[nodiscard]] std::optional<platform::ScreenRect> PlaceMagnifier(
    platform::ScreenPoint tip, const PointerImage& pointer, const MagnifierSize& size,
    std::span<const platform::ScreenRect> monitors, const platform::ScreenRect& window = {},
    std::optional<platform::ScreenRect> current = std::nullopt,
    std::optional<platform::ScreenPoint> cameFrom = std::nullopt);

}  // namespace picking
