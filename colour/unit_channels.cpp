/*
 * Turns three fractions into one colour, or into nothing when one of them fails the range check.
 */
#include "unit_channels.h"

#include "rounding.h"

namespace colour {

namespace {

std::optional<int> ChannelFromUnit(double fraction) {
    if (!(fraction >= 0.0 && fraction <= 1.0)) {  // also false for NaN
        return std::nullopt;
    }
    // 0.5 gives 127.5 and so 128, the even neighbour; 1.0 gives 255.
    return static_cast<int>(RoundHalfEven(fraction * 255.0));
}

}  // namespace

std::optional<ColorValue> FromUnitChannels(double red, double green, double blue) {
    const auto r = ChannelFromUnit(red);
    const auto g = ChannelFromUnit(green);
    const auto b = ChannelFromUnit(blue);
    if (!r || !g || !b) {
        return std::nullopt;
    }
    return Compose(*r, *g, *b);
}

}  // namespace colour
