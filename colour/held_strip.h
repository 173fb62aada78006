#pragma once

// The ten most recently picked colours, newest first.

#include <array>

#include "canvas.h"
#include "colour_value.h"

namespace colour {

inline constexpr int kHeldColorCount = 10;

using HeldColorList = std::array<ColorValue, kHeldColorCount>;

// The list with `colour` at index 0 and the oldest entry dropped.
[[nodiscard]] constexpr HeldColorList PushHeldColor(const HeldColorList& list, ColorValue colour) {
    HeldColorList pushed{};
    pushed[0] = colour;
    for (int i = kHeldColorCount - 1; i >= 1; --i) {
        pushed[i] = list[i - 1];
    }
    return pushed;
}

// Paints ten swatches, each a tenth of the width, every slot every time.
void PaintHeldColors(Canvas& canvas, const HeldColorList& list);

}  // namespace colour
