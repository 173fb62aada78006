#pragma once

// The texts that a copy puts on the clipboard: the forms that people paste into
// style sheets, code and other programs.

#include <array>
#include <string>

#include "colour_value.h"

namespace colour {

enum class CopyForm {
    Html,      // "#FF8000", the HTML readout
    BareHex,   // "FF8000"
    CssRgb,    // "rgb(255, 128, 0)"
    Channels,  // "255, 128, 0"
    CssHsl,    // "hsl(30, 100%, 50%)"
    Long,      // "33023", the Long readout
};

// In the order a menu lists them.
inline constexpr std::array kCopyForms = {CopyForm::Html,     CopyForm::BareHex, CopyForm::CssRgb,
                                          CopyForm::Channels, CopyForm::CssHsl,  CopyForm::Long};

// Hue in whole degrees (0 to 359), saturation and lightness in whole percent.
struct Hsl {
    int hue = 0;
    int saturation = 0;
    int lightness = 0;

    friend bool operator==(const Hsl&, const Hsl&) = default;
};

// The usual hexcone HSL of the three channels (as CSS defines it). Each figure is
// rounded from its exact value to the nearest integer, halves to the even
// neighbour as everywhere in the program; a hue that rounds to 360 is 0, and
// greys have hue 0 and saturation 0.
[[nodiscard]] Hsl HslOf(ColorValue value);

[[nodiscard]] std::string CopyText(ColorValue value, CopyForm form);

}  // namespace colour
