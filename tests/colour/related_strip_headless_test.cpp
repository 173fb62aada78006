#include "colour/related_strip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "recording_canvas.h"
#include "support/case_name.h"
#include "support/rgb.h"

namespace colour {
namespace {

using testing::Fill;
using testing::Packed;
using testing::RecordingCanvas;
using testsupport::PrintTo;
using testsupport::Rgb;

constexpr ColorValue kTopBitAnd15 = static_cast<ColorValue>(0x8000000Fu);

// "(r, g, b)", so a wrong column reads as a colour rather than a packed number.
std::string Describe(ColorValue value) {
    std::string text = "(";
    text += std::to_string(value & 0xFF);
    text += ", ";
    text += std::to_string((value >> 8) & 0xFF);
    text += ", ";
    text += std::to_string((value >> 16) & 0xFF);
    text += ")";
    return text;
}

struct RangeCase {
    const char* name;
    ColorValue colour;
    int below;
    int above;
};

// clang-format off
constexpr RangeCase kRangeCases[] = {
    {"NarrowMidTones", Packed(120, 130, 140), 100, 100},
    {"MidGrey", Packed(128, 128, 128), 100, 100},
    {"AllAtLowerBound", Packed(100, 100, 100), 100, 100},
    {"MaxAtUpperBound", Packed(155, 155, 100), 100, 100},
    {"MaxJustOverUpperBound", Packed(156, 120, 110), 101, 99},
    {"MinJustUnderLowerBound", Packed(99, 155, 155), 99, 101},
    {"Black", Packed(0, 0, 0), 0, 200},
    {"DarkestChannelLeads", Packed(37, 200, 90), 37, 163},
    {"LightWarm", Packed(200, 180, 160), 145, 55},
    {"White", Packed(255, 255, 255), 200, 0},
    {"SaturatedLight", Packed(100, 255, 200), 200, 0},
    {"MagentaWithNoGreen", Packed(255, 0, 255), 0, 200},
    {"TopBitAnd15", kTopBitAnd15, 1, 199},
};
// clang-format on

class RelatedRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RelatedRangeTest, SpansAroundColour) {
    const RangeCase& c = GetParam();
    const RelatedSpans spans = RelatedRange(c.colour);
    EXPECT_EQ(spans.BelowSpan, c.below);
    EXPECT_EQ(spans.AboveSpan, c.above);
}

INSTANTIATE_TEST_SUITE_P(Colours, RelatedRangeTest, ::testing::ValuesIn(kRangeCases),
                         testsupport::CaseName<RangeCase>);

// The strip: `darker` columns climbing by 2 from `darkest` (which may start below
// zero), then the colour itself climbing by 2 to the end; each channel painted
// between 0 and 255. `checks` are columns worked out one by one.
struct ColumnCheck {
    int column;
    Rgb painted;
};

struct StripCase {
    const char* name;
    ColorValue colour;
    Rgb itself;
    int darker;
    Rgb darkest;
    std::vector<ColumnCheck> checks;
};

// clang-format off
const StripCase kStripCases[] = {
    {"Black", Packed(0, 0, 0), {0, 0, 0}, 0, {0, 0, 0},
     {{0, {0, 0, 0}}, {1, {2, 2, 2}}, {99, {198, 198, 198}}, {100, {200, 200, 200}}}},
    {"MidGrey", Packed(128, 128, 128), {128, 128, 128}, 50, {28, 28, 28},
     {{0, {28, 28, 28}}, {49, {126, 126, 126}}, {50, {128, 128, 128}},
      {99, {226, 226, 226}}, {100, {228, 228, 228}}}},
    {"NarrowMidTones", Packed(120, 130, 140), {120, 130, 140}, 50, {20, 30, 40},
     {{0, {20, 30, 40}}, {49, {118, 128, 138}}, {50, {120, 130, 140}}, {99, {218, 228, 238}}}},
    {"White", Packed(255, 255, 255), {255, 255, 255}, 100, {55, 55, 55},
     {{0, {55, 55, 55}}, {99, {253, 253, 253}}, {100, {255, 255, 255}}}},
    // 145 / 2 = 72.5 rounds to the even 72.
    {"LightWarm", Packed(200, 180, 160), {200, 180, 160}, 72, {55, 35, 15},
     {{0, {55, 35, 15}}, {71, {197, 177, 157}}, {72, {200, 180, 160}},
      {99, {254, 234, 214}}, {100, {255, 236, 216}}}},
    // 37 / 2 = 18.5 rounds to the even 18; green stops at 255.
    {"GreenClimbsPastTop", Packed(37, 200, 90), {37, 200, 90}, 18, {0, 163, 53},
     {{0, {0, 163, 53}}, {17, {34, 197, 87}}, {18, {37, 200, 90}}, {46, {93, 255, 146}},
      {99, {199, 255, 252}}, {100, {201, 255, 254}}}},
    // Red starts at -100 and shows as 0 until it climbs past zero.
    {"RedStartsBelowZero", Packed(100, 255, 200), {100, 255, 200}, 100, {-100, 55, 0},
     {{0, {0, 55, 0}}, {50, {0, 155, 100}}, {51, {2, 157, 102}}, {99, {98, 253, 198}},
      {100, {100, 255, 200}}}},
    // 1 / 2 = 0.5 rounds to the even 0: no darker columns at all.
    {"BelowSpanOne", Packed(1, 50, 60), {1, 50, 60}, 0, {0, 49, 59},
     {{0, {1, 50, 60}}, {99, {199, 248, 255}}, {100, {201, 250, 255}}}},
    // 39 / 2 = 19.5 rounds to the even 20.
    {"BelowSpanThirtyNine", Packed(39, 80, 90), {39, 80, 90}, 20, {0, 41, 51},
     {{0, {0, 41, 51}}, {19, {38, 79, 89}}, {20, {39, 80, 90}}, {99, {197, 238, 248}}}},
    {"TopBitAnd15", kTopBitAnd15, {15, 1, 1}, 0, {14, 0, 0},
     {{0, {15, 1, 1}}, {99, {213, 199, 199}}, {100, {215, 201, 201}}}},
};
// clang-format on

constexpr int kColumns = 101;
constexpr Size kStripSize{170.0f, 13.0f};

ColorValue Painted(Rgb start, int steps) {
    auto channel = [steps](int from) { return std::clamp(from + 2 * steps, 0, 255); };
    return Packed(channel(start.r), channel(start.g), channel(start.b));
}

class RelatedStripTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(RelatedStripTest, ColumnColours) {
    const StripCase& c = GetParam();
    RecordingCanvas canvas(kStripSize);
    PaintRelatedColors(canvas, c.colour);
    const std::vector<Fill>& fills = canvas.Fills();
    ASSERT_EQ(fills.size(), static_cast<std::size_t>(kColumns));

    for (int column = 0; column < kColumns; ++column) {
        SCOPED_TRACE("column " + std::to_string(column));
        const ColorValue expected =
            column < c.darker ? Painted(c.darkest, column) : Painted(c.itself, column - c.darker);
        EXPECT_EQ(Describe(fills[static_cast<std::size_t>(column)].colour), Describe(expected));
    }
    for (const ColumnCheck& check : c.checks) {
        SCOPED_TRACE("checked column " + std::to_string(check.column));
        const Rgb& p = check.painted;
        EXPECT_EQ(Describe(fills[static_cast<std::size_t>(check.column)].colour),
                  Describe(Packed(p.r, p.g, p.b)));
    }
}

INSTANTIATE_TEST_SUITE_P(Colours, RelatedStripTest, ::testing::ValuesIn(kStripCases),
                         testsupport::CaseName<StripCase>);

// Where the columns go does not depend on the colour.
TEST(RelatedStripGeometryTest, ColumnsTileTheStandardStrip) {
    RecordingCanvas canvas(kStripSize);
    PaintRelatedColors(canvas, Packed(200, 180, 160));
    const std::vector<Fill>& fills = canvas.Fills();
    ASSERT_EQ(fills.size(), static_cast<std::size_t>(kColumns));

    const float columnWidth = kStripSize.width / 100.0f;
    EXPECT_EQ(fills.front().from.x, 0.0f);
    for (std::size_t i = 0; i < fills.size(); ++i) {
        SCOPED_TRACE("column " + std::to_string(i));
        EXPECT_EQ(fills[i].from.y, 0.0f);
        EXPECT_EQ(fills[i].to.y, kStripSize.height);
        EXPECT_NEAR(fills[i].to.x - fills[i].from.x, columnWidth, 1e-4f);
        if (i + 1 < fills.size()) {
            // Exactly equal: no hairline gap or overlap between neighbours.
            EXPECT_EQ(fills[i].to.x, fills[i + 1].from.x);
        }
    }
    // The 101st column starts at the right edge, beyond the visible strip.
    EXPECT_NEAR(fills.back().from.x, kStripSize.width, 0.001f);
}

}  // namespace
}  // namespace colour
