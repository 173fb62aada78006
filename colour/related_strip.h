#pragma once

// The run of darker and lighter shades around one colour: 101 columns, all three
// channels stepping by 2 per column, the colour itself where the darker run ends.

#include <cstdint>

#include "canvas.h"
#include "colour_value.h"

namespace colour {

struct RelatedSpans {
    std::int16_t BelowSpan = 0;
    std::int16_t AboveSpan = 0;

    friend bool operator==(const RelatedSpans&, const RelatedSpans&) = default;
};

[[nodiscard]] RelatedSpans RelatedRange(ColorValue colour);

[[nodiscard]] constexpr float ClampChannel(float value) { return value >= 0.0f ? value : 0.0f; }

// Paints all 101 columns; it does not clear the canvas first.
void PaintRelatedColors(Canvas& canvas, ColorValue colour);

}  // namespace colour
