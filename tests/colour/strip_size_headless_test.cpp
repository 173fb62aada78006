#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "colour/held_strip.h"
#include "colour/related_strip.h"
#include "recording_canvas.h"
#include "support/case_name.h"

namespace colour {
namespace {

using testing::Fill;
using testing::Packed;
using testing::RecordingCanvas;
using testsupport::PrintTo;

// Both strips fill from the top to the canvas height rounded to a whole pixel,
// halves going to the even neighbour; and both reach the canvas's right edge.
struct SizeCase {
    const char* name;
    Size size;
    float paintedHeight;
};

// clang-format off
constexpr SizeCase kSizeCases[] = {
    {"StandardStrip", {170.0f, 13.0f}, 13.0f},
    {"HalfRoundsDownToEven", {170.0f, 12.5f}, 12.0f},
    {"HalfRoundsUpToEven", {170.0f, 13.5f}, 14.0f},
    {"BelowHalfRoundsDown", {170.0f, 13.4f}, 13.0f},
    {"AboveHalfRoundsUp", {170.0f, 12.6f}, 13.0f},
    {"WideAndThin", {640.0f, 0.5f}, 0.0f},
    {"FractionalWidth", {123.25f, 20.0f}, 20.0f},
};
// clang-format on

class StripSizeTest : public ::testing::TestWithParam<SizeCase> {};

void ExpectSpansCanvas(const RecordingCanvas& canvas, float lastEdge, float paintedHeight) {
    ASSERT_FALSE(canvas.Fills().empty());
    EXPECT_EQ(canvas.Fills().front().from.x, 0.0f);
    EXPECT_NEAR(lastEdge, canvas.DrawableSize().width, 1e-3f);
    for (const Fill& fill : canvas.Fills()) {
        EXPECT_EQ(fill.from.y, 0.0f);
        EXPECT_EQ(fill.to.y, paintedHeight);
    }
}

TEST_P(StripSizeTest, RelatedStripFillsRoundedHeight) {
    RecordingCanvas canvas(GetParam().size);
    PaintRelatedColors(canvas, Packed(200, 180, 160));
    ASSERT_EQ(canvas.Fills().size(), std::size_t{101});
    // The last column starts at the right edge; the other 100 cover the width.
    ExpectSpansCanvas(canvas, canvas.Fills().back().from.x, GetParam().paintedHeight);
}

TEST_P(StripSizeTest, HeldStripFillsRoundedHeight) {
    RecordingCanvas canvas(GetParam().size);
    PaintHeldColors(canvas, HeldColorList{});
    ASSERT_EQ(canvas.Fills().size(), static_cast<std::size_t>(kHeldColorCount));
    ExpectSpansCanvas(canvas, canvas.Fills().back().to.x, GetParam().paintedHeight);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StripSizeTest, ::testing::ValuesIn(kSizeCases),
                         testsupport::CaseName<SizeCase>);

}  // namespace
}  // namespace colour
