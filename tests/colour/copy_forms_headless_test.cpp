/*
 * Checks the six texts in which a colour can be copied, and the limits of HslOf. A table holds
 * colours with their texts written by hand; the parameterised test composes a packed value from a
 * row's channels and compares what CopyText returns for each form. A second test needs no table:
 * it compares the HTML form with the HTML readout on a spread of values, then walks the whole
 * 24-bit range through HslOf.
 */
#include "colour/copy_forms.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/case_name.h"

namespace colour {
namespace {

using testsupport::PrintTo;

// Every form of one colour, written out by hand.
struct FormsCase {
    const char* name;
    int red;
    int green;
    int blue;
    // Two upper-case digits a channel, red first, padded with a zero: 10, 0, 15 gives #0A000F.
    const char* html;
    const char* bareHex;
    const char* cssRgb;
    const char* channels;
    // Whole numbers, with halves going to the even neighbour. For 9, 8, 7 the saturation is (9 -
    // 7) / (9 + 7) = 12.5%, written 12%; for 255, 0, 1 the hue is about 359.76, which rounds to
    // 360 and is written 0.
    const char* cssHsl;
    // The packed value in decimal. Red is the lowest byte, the reverse of the hex order: 255, 128,
    // 0 gives 255 + 128 * 256 = 33023.
    const char* longText;
};

// clang-format off
constexpr FormsCase kFormsCases[] = {
    {"Black", 0, 0, 0, "#000000", "000000", "rgb(0, 0, 0)", "0, 0, 0", "hsl(0, 0%, 0%)", "0"},
    {"White", 255, 255, 255, "#FFFFFF", "FFFFFF", "rgb(255, 255, 255)", "255, 255, 255",
     "hsl(0, 0%, 100%)", "16777215"},
    {"DarkestGrey", 1, 1, 1, "#010101", "010101", "rgb(1, 1, 1)", "1, 1, 1", "hsl(0, 0%, 0%)",
     "65793"},
    {"GreyJustBelowHalf", 127, 127, 127, "#7F7F7F", "7F7F7F", "rgb(127, 127, 127)",
     "127, 127, 127", "hsl(0, 0%, 50%)", "8355711"},
    {"GreyJustAboveHalf", 128, 128, 128, "#808080", "808080", "rgb(128, 128, 128)",
     "128, 128, 128", "hsl(0, 0%, 50%)", "8421504"},
    {"LightestGrey", 254, 254, 254, "#FEFEFE", "FEFEFE", "rgb(254, 254, 254)", "254, 254, 254",
     "hsl(0, 0%, 100%)", "16711422"},
    {"Red", 255, 0, 0, "#FF0000", "FF0000", "rgb(255, 0, 0)", "255, 0, 0", "hsl(0, 100%, 50%)",
     "255"},
    {"Green", 0, 255, 0, "#00FF00", "00FF00", "rgb(0, 255, 0)", "0, 255, 0",
     "hsl(120, 100%, 50%)", "65280"},
    {"Blue", 0, 0, 255, "#0000FF", "0000FF", "rgb(0, 0, 255)", "0, 0, 255",
     "hsl(240, 100%, 50%)", "16711680"},
    {"Orange", 255, 128, 0, "#FF8000", "FF8000", "rgb(255, 128, 0)", "255, 128, 0",
     "hsl(30, 100%, 50%)", "33023"},
    {"DarkTealGreenAndBlueTie", 0, 128, 128, "#008080", "008080", "rgb(0, 128, 128)",
     "0, 128, 128", "hsl(180, 100%, 25%)", "8421376"},
    {"HueRoundsTo360IsZero", 255, 0, 1, "#FF0001", "FF0001", "rgb(255, 0, 1)", "255, 0, 1",
     "hsl(0, 100%, 50%)", "65791"},
    {"HueHalfGoesToEvenZero", 120, 1, 0, "#780100", "780100", "rgb(120, 1, 0)", "120, 1, 0",
     "hsl(0, 100%, 24%)", "376"},
    {"HueHalfGoesToEvenTwo", 120, 3, 0, "#780300", "780300", "rgb(120, 3, 0)", "120, 3, 0",
     "hsl(2, 100%, 24%)", "888"},
    {"SaturationHalfGoesToEven", 9, 8, 7, "#090807", "090807", "rgb(9, 8, 7)", "9, 8, 7",
     "hsl(30, 12%, 3%)", "460809"},
    {"LightAboveHalf", 250, 200, 150, "#FAC896", "FAC896", "rgb(250, 200, 150)",
     "250, 200, 150", "hsl(30, 91%, 78%)", "9881850"},
    {"SingleDigitsPadded", 10, 0, 15, "#0A000F", "0A000F", "rgb(10, 0, 15)", "10, 0, 15",
     "hsl(280, 100%, 3%)", "983050"},
};
// clang-format on

class CopyFormsTest : public ::testing::TestWithParam<FormsCase> {};

TEST_P(CopyFormsTest, EachFormOfTheColour) {
    const FormsCase& c = GetParam();
    const ColorValue value = Compose(c.red, c.green, c.blue);
    EXPECT_EQ(CopyText(value, CopyForm::Html), c.html);
    EXPECT_EQ(CopyText(value, CopyForm::BareHex), c.bareHex);
    EXPECT_EQ(CopyText(value, CopyForm::CssRgb), c.cssRgb);
    EXPECT_EQ(CopyText(value, CopyForm::Channels), c.channels);
    EXPECT_EQ(CopyText(value, CopyForm::CssHsl), c.cssHsl);
    EXPECT_EQ(CopyText(value, CopyForm::Long), c.longText);
}

INSTANTIATE_TEST_SUITE_P(Table, CopyFormsTest, ::testing::ValuesIn(kFormsCases),
                         testsupport::CaseName<FormsCase>);

// The HTML form is exactly the HTML readout, and HSL stays in its ranges, for every colour.
TEST(CopyForms, AllColoursHtmlIsTheReadoutAndHslInRange) {
    // 4099 is 4096 + 3, so a step moves red by 3 and green by 16, with carries running into blue;
    // 4,094 values are compared.
    for (ColorValue value = 0; value < (1 << 24); value += 4099) {
        ASSERT_EQ(CopyText(value, CopyForm::Html), HtmlReadout(ChannelTextsOf(value))) << value;
    }
    for (ColorValue value = 0; value < (1 << 24); ++value) {
        const Hsl hsl = HslOf(value);
        const int red = ChannelOf(value, Channel::Red);
        const int green = ChannelOf(value, Channel::Green);
        const int blue = ChannelOf(value, Channel::Blue);
        const bool grey = red == green && green == blue;
        // A grey must have hue and saturation 0. Another colour may round to 0% only when its
        // channels differ by 1: 128, 128, 127 has 1 / 255, about 0.4%, while a spread of 2 gives
        // at least 2 / 254, about 0.8%, which rounds to 1%.
        if (hsl.hue < 0 || hsl.hue > 359 || hsl.saturation < 0 || hsl.saturation > 100 ||
            hsl.lightness < 0 || hsl.lightness > 100 ||
            (grey && (hsl.hue != 0 || hsl.saturation != 0)) ||
            (!grey && hsl.saturation == 0 &&
             std::max({red, green, blue}) - std::min({red, green, blue}) > 1)) {
            // FAIL returns from the test, so the first bad colour ends the walk.
            FAIL() << "hsl(" << hsl.hue << ", " << hsl.saturation << "%, " << hsl.lightness
                   << "%) for " << red << ", " << green << ", " << blue;
        }
    }
}

}  // namespace
}  // namespace colour
