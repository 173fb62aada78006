#pragma once

// The ten most recently picked colours, newest first.

#include <array>
#include <cstddef>

#include "canvas.h"
#include "colour_value.h"

namespace colour {

inline constexpr std::size_t kHeldColorCount = 10;

using HeldColorList = std::array<ColorValue, kHeldColorCount>;

// The list with `colour` at index 0 and the oldest entry dropped.
[[nodiscard]] constexpr HeldColorList PushHeldColor(const HeldColorList& list, ColorValue colour) {
    HeldColorList pushed{};
    pushed[0] = colour;
    for (std::size_t i = kHeldColorCount - 1; i >= 1; --i) {
        pushed[i] = list[i - 1];
    }
    return pushed;
}

// Paints ten swatches, each a tenth of the width, every slot every time.
void PaintHeldColors(Canvas& canvas, const HeldColorList& list);

}  // namespace colour
