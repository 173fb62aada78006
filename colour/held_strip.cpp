/*
 * Fills the strip from left to right, one full-height rectangle per list entry.
 */
#include "held_strip.h"

#include "rounding.h"

namespace colour {

void PaintHeldColors(Canvas& canvas, const HeldColorList& list) {
    const Size size = canvas.DrawableSize();
    const float swatchWidth = size.width / static_cast<float>(kHeldColorCount);
    const float height = RoundHalfEven(size.height);

    float x = 0.0f;
    for (const ColorValue entry : list) {
        const float right = x + swatchWidth;
        canvas.FillRectangle({x, 0.0f}, {right, height}, entry);
        // Reusing the right edge as the next left edge leaves no gap between swatches.
        x = right;
    }
}

}  // namespace colour
