// The desktop portal answers a colour as three fractions; each channel is c x 255
// rounded, halves to even, and anything outside 0..1 is no colour at all.
#include "colour/unit_channels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "support/case_name.h"

namespace {

using colour::Compose;
using testsupport::PrintTo;

struct UnitCase {
    const char* name;
    double red;
    double green;
    double blue;
    // Empty when the answer must be no colour. One bad channel refuses the whole colour, even if
    // the other two are in range.
    std::optional<colour::ColorValue> colour;
};

// Comparisons such as c < 0 and c > 1 are both false for NaN, so a range check built from those
// alone would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The half rows tell the rounding rules apart: 0.5 goes to 0 and 1.5 to 2, where halves away from
// zero would give 1 for the first. In "above_one", 1.0001 x 255 is about 255.03 and would round to
// a valid 255, so the range has to be tested on the fraction, before rounding.
const UnitCase kCases[] = {
    {"black", 0.0, 0.0, 0.0, 0},
    {"white", 1.0, 1.0, 1.0, 0xFFFFFF},
    {"each_channel_in_its_place", 1.0, 0.0, 0.0, Compose(255, 0, 0)},
    {"blue_high", 0.0, 0.0, 1.0, Compose(0, 0, 255)},
    {"exact_thirds", 60.0 / 255, 90.0 / 255, 120.0 / 255, Compose(60, 90, 120)},
    {"just_below_half_rounds_down", 18.49 / 255, 0.0, 0.0, Compose(18, 0, 0)},
    {"just_above_half_rounds_up", 18.51 / 255, 0.0, 0.0, Compose(19, 0, 0)},
    {"half_to_even_down", 0.0, 0.5 / 255, 0.0, Compose(0, 0, 0)},
    {"half_to_even_up", 0.0, 1.5 / 255, 0.0, Compose(0, 2, 0)},
    {"float_noise_from_8_bits", 0.23529411764705882, 0.35294117647058826, 0.47058823529411764,
     Compose(60, 90, 120)},
    {"negative", -0.01, 0.5, 0.5, std::nullopt},
    {"above_one", 0.5, 1.0001, 0.5, std::nullopt},
    {"not_a_number", 0.5, 0.5, kNaN, std::nullopt},
    {"infinite", std::numeric_limits<double>::infinity(), 0.5, 0.5, std::nullopt},
};

class FromUnitChannelsTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(FromUnitChannelsTest, RoundsEachChannel) {
    const UnitCase& c = GetParam();
    EXPECT_EQ(colour::FromUnitChannels(c.red, c.green, c.blue), c.colour);
}

INSTANTIATE_TEST_SUITE_P(Fractions, FromUnitChannelsTest, ::testing::ValuesIn(kCases),
                         testsupport::CaseName<UnitCase>);

// Every channel value survives the trip through its fraction.
TEST(FromUnitChannels, EveryChannelValueComesBack) {
    for (int value = 0; value <= 255; ++value) {
        // The divisor must be a double: with whole numbers, 60 / 255 would be 0.
        const double fraction = value / 255.0;
        EXPECT_EQ(colour::FromUnitChannels(fraction, fraction, fraction),
                  Compose(value, value, value))
            << value;
    }
}

}  // namespace
