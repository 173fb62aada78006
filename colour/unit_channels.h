#pragma once

// Colours given as three fractions from 0 to 1, as the desktop portal's colour
// picker answers.

#include <optional>

#include "colour_value.h"

namespace colour {

// Each channel is c x 255 rounded to the nearest integer, halves to even. A
// fraction outside 0..1 or not a number means the answer is not a colour.
[[nodiscard]] std::optional<ColorValue> FromUnitChannels(double red, double green, double blue);

}  // namespace colour
