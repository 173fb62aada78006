#pragma once

#include <cmath>

namespace colour {

// Every number that becomes a whole one (a strip height, a column count, a channel) is
// rounded to the nearest, halves to the even neighbour: 18.5 gives 18, 19.5
// gives 20. std::nearbyint does that under the default rounding mode, which the
// program never changes.
[[nodiscard]] inline float RoundHalfEven(float value) { return std::nearbyint(value); }
[[nodiscard]] inline double RoundHalfEven(double value) { return std::nearbyint(value); }

// numerator / denominator, rounded to the nearest integer, halves to even, for a
// positive denominator and a numerator of zero or more. Integer arithmetic, so
// an exact half is never pushed to the wrong side by a binary fraction.
[[nodiscard]] constexpr int DivideRoundingHalfEven(int numerator, int denominator) {
    const int quotient = numerator / denominator;
    const int twiceRemainder = 2 * (numerator % denominator);
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 != 0)) {
        return quotient + 1;
    }
    return quotient;
}

}  // namespace colour
