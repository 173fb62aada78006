#pragma once

// Where the magnifier goes: beside the pointer, never over the pixel being read,
// its neighbourhood or the arrow, and wholly on the monitor that holds the
// pointer. Plain geometry in physical pixels, no toolkit.

#include <optional>
#include <span>

#include "assets/arrow.h"
#include "platform/pixel_area.h"

namespace picking {

// The pointer's image as the X server shows it, in physical pixels.
struct PointerImage {
    int width = 32;
    int height = 32;
    int hotX = assets::kArrowHotX;
    int hotY = assets::kArrowHotY;
};

// The magnifier's size for a device pixel ratio: kAreaSide cells of 8 physical
// pixels at ratio 1, each scaled with the rest of the interface, in a frame.
struct MagnifierSize {
    int cell = 8;
    int frame = 1;

    [[nodiscard]] constexpr int Side() const { return platform::kAreaSide * cell + 2 * frame; }
};
[[nodiscard]] MagnifierSize MagnifierSizeFor(double devicePixelRatio);

// What the magnifier must leave visible: the pointer's image and the area read
// around its hot spot.
[[nodiscard]] platform::ScreenRect KeepClear(platform::ScreenPoint tip,
                                             const PointerImage& pointer);

// To the right of the pointer, level with its tip; on the left near the right
// edge; below or above when neither side fits. Nothing when the pointer is on no
// monitor or no place fits. The `current` place is kept while it stays clear
// and within half a side of the new one, so small moves do not shake it.
[[nodiscard]] std::optional<platform::ScreenRect> PlaceMagnifier(
    platform::ScreenPoint tip, const PointerImage& pointer, int side,
    std::span<const platform::ScreenRect> monitors,
    std::optional<platform::ScreenRect> current = std::nullopt);

}  // namespace picking
