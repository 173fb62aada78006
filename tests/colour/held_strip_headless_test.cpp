/*
 * Checks the list of held colours and the strip that paints it. Both parameterised tests build
 * their list through PushAll from the same table: one compares the list itself, the other paints
 * it on a recording canvas and compares the recorded rectangles with the row's expected slots. A
 * wrong push order therefore fails both, and a wrong layout fails the painting test alone.
 */
#include "colour/held_strip.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "recording_canvas.h"
#include "support/case_name.h"

namespace colour {
namespace {

using testing::Fill;
using testing::Packed;
using testing::RecordingCanvas;
using testsupport::PrintTo;

constexpr ColorValue kRed = Packed(255, 0, 0);
constexpr ColorValue kGreen = Packed(0, 255, 0);
constexpr ColorValue kBlue = Packed(0, 0, 255);

// Colours pushed in order onto an empty list, and the list that results.
struct HeldCase {
    const char* name;
    std::vector<ColorValue> pushed;
    // Newest first, so the reverse of pushed. A slot not yet used is 0, which is also the packed
    // value of black.
    HeldColorList held;
};

// clang-format off
const HeldCase kHeldCases[] = {
    {"NothingPushed", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"OnePushed", {kRed}, {kRed, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"ThreePushedNewestFirst", {kRed, kGreen, kBlue}, {kBlue, kGreen, kRed, 0, 0, 0, 0, 0, 0, 0}},
    {"SameColourTwiceKeptTwice", {kRed, kRed}, {kRed, kRed, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"TenPushedFillsEverySlot",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
     {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    {"EleventhPushDropsFirst",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
     {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
    {"TwelfthPushDropsSecond",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     {12, 11, 10, 9, 8, 7, 6, 5, 4, 3}},
};
// clang-format on

class HeldStripTest : public ::testing::TestWithParam<HeldCase> {
protected:
    static HeldColorList PushAll(const std::vector<ColorValue>& colours) {
        HeldColorList list{};
        for (const ColorValue c : colours) {
            // PushHeldColor hands back the new list, so the result has to be carried into the next
            // push.
            list = PushHeldColor(list, c);
        }
        return list;
    }
};

TEST_P(HeldStripTest, PushKeepsNewestFirst) {
    EXPECT_EQ(PushAll(GetParam().pushed), GetParam().held);
}

TEST_P(HeldStripTest, PaintsTenSwatchesInOrderAcrossTheWidth) {
    constexpr Size kStripSize{170.0f, 13.0f};
    RecordingCanvas canvas(kStripSize);
    PaintHeldColors(canvas, PushAll(GetParam().pushed));

    const std::vector<Fill>& fills = canvas.Fills();
    // An ASSERT, because front() and back() need at least one fill and held[i] has no slot past
    // the last.
    ASSERT_EQ(fills.size(), static_cast<std::size_t>(kHeldColorCount));
    EXPECT_EQ(fills.front().from.x, 0.0f);
    for (std::size_t i = 0; i < fills.size(); ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        EXPECT_EQ(fills[i].colour, GetParam().held[i]);
        EXPECT_EQ(fills[i].from.y, 0.0f);
        EXPECT_EQ(fills[i].to.y, kStripSize.height);
        // 170 / 10 = 17 a swatch, compared with a float's tolerance since the edges may carry
        // rounding error.
        EXPECT_FLOAT_EQ(fills[i].to.x - fills[i].from.x, 17.0f);
        if (i + 1 < fills.size()) {
            // Exact, unlike the width: neighbours must share one edge value, or a gap or overlap
            // could show.
            EXPECT_EQ(fills[i].to.x, fills[i + 1].from.x);
        }
    }
    EXPECT_FLOAT_EQ(fills.back().to.x, kStripSize.width);
}

INSTANTIATE_TEST_SUITE_P(Pushes, HeldStripTest, ::testing::ValuesIn(kHeldCases),
                         testsupport::CaseName<HeldCase>);

}  // namespace
}  // namespace colour
