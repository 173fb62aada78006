/*
 * Produces each clipboard form from the packed colour. Most forms reuse the channel texts or the
 * readouts, so a copy matches what those helpers give. The HSL form is worked out in integers,
 * keeping every figure an exact fraction until its single rounding.
 */
#include "copy_forms.h"

#include <algorithm>

#include "rounding.h"

namespace colour {

namespace {

std::string Channels(ColorValue value) {
    const ChannelTexts texts = ChannelTextsOf(value);
    return texts.red + ", " + texts.green + ", " + texts.blue;
}

}  // namespace

// For (255, 128, 0), sum and spread are both 255: lightness is 25500 / 510 = 50, saturation 25500
// / 255 = 100, and hue 7680 / 255, about 30.1, gives 30.
Hsl HslOf(ColorValue value) {
    const int red = ChannelOf(value, Channel::Red);
    const int green = ChannelOf(value, Channel::Green);
    const int blue = ChannelOf(value, Channel::Blue);
    const int most = std::max({red, green, blue});
    const int least = std::min({red, green, blue});
    const int sum = most + least;  // lightness is sum / 510
    const int spread = most - least;

    Hsl hsl;
    hsl.lightness = DivideRoundingHalfEven(sum * 100, 510);
    // Greys leave here because spread divides the hue below, and black or white would also make
    // the saturation divisor zero.
    if (spread == 0) {
        return hsl;
    }
    // Saturation is spread / (2 * lightness), or spread / (2 - 2 * lightness) above one half.
    hsl.saturation = DivideRoundingHalfEven(spread * 100, sum <= 255 ? sum : 510 - sum);
    // The hue in degrees times spread, kept in [0, 360 * spread).
    int hue = 0;
    if (most == red) {
        hue = 60 * (green - blue) + (green < blue ? 360 * spread : 0);
    } else if (most == green) {
        hue = 60 * (blue - red) + 120 * spread;
    } else {
        hue = 60 * (red - green) + 240 * spread;
    }
    // (255, 0, 1) gives 91740 / 255, about 359.8, which rounds to 360 and wraps to 0.
    hsl.hue = DivideRoundingHalfEven(hue, spread) % 360;
    return hsl;
}

std::string CopyText(ColorValue value, CopyForm form) {
    switch (form) {
        case CopyForm::Html:
            return HtmlReadout(ChannelTextsOf(value));
        case CopyForm::BareHex:
            return HtmlReadout(ChannelTextsOf(value)).substr(1);
        case CopyForm::CssRgb:
            return "rgb(" + Channels(value) + ")";
        case CopyForm::Channels:
            return Channels(value);
        case CopyForm::CssHsl: {
            const Hsl hsl = HslOf(value);
            return "hsl(" + std::to_string(hsl.hue) + ", " + std::to_string(hsl.saturation) +
                   "%, " + std::to_string(hsl.lightness) + "%)";
        }
        case CopyForm::Long:
            return LongReadout(value);
    }
    return {};
}

}  // namespace colour
