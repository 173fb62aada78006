#pragma once

#include <cmath>

namespace colour {

// Every float that becomes a whole number (a strip height, a column count) is
// rounded to the nearest, halves to the even neighbour: 18.5 gives 18, 19.5
// gives 20. std::nearbyint does that under the default rounding mode, which the
// program never changes.
[[nodiscard]] inline float RoundHalfEven(float value) { return std::nearbyint(value); }

}  // namespace colour
