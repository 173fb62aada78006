// Where XWayland's logical coordinates land on the outputs' physical pixels:
// integer and fractional scales, outputs side by side at different scales,
// edges and the gaps between outputs.
#include "platform/wayland/output_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace {

using platform::ScreenPoint;
using platform::ScreenRect;
using platform::wayland::CaptureRegion;
using platform::wayland::MapToOutput;
using platform::wayland::OutputGeometry;
using platform::wayland::OutputPixel;
using platform::wayland::PhysicalCover;
using platform::wayland::RegionOrigin;
using platform::wayland::Scale;
using platform::wayland::ScaleOf;

// 1024 x 768 at scale 1, 2, 1.5 (the logical width truncated, as wlroots does)
// and 1280 x 800 at 1.25.
constexpr OutputGeometry kScale1{{0, 0, 1024, 768}, 1024, 768};
constexpr OutputGeometry kScale2{{0, 0, 512, 384}, 1024, 768};
// 1024 / 1.5 is 682.67, cut to 682, so the width alone gives a ratio slightly above 1.5; the
// height, 768 / 512, is exact.
constexpr OutputGeometry kScale15{{0, 0, 682, 512}, 1024, 768};
constexpr OutputGeometry kScale125{{0, 0, 1024, 640}, 1280, 800};
// Two side by side: 1024 x 768 at scale 1, then 1280 x 800 at scale 2 to its
// right, its top aligned, so below its 400 logical rows there is a gap.
constexpr OutputGeometry kLeft{{0, 0, 1024, 768}, 1024, 768};
// Covers logical x 1024 to 1663 and y 0 to 399. Its physical pixels still count from its own (0,
// 0).
constexpr OutputGeometry kRight{{1024, 0, 640, 400}, 1280, 800};

struct ScaleCase {
    std::string name;
    OutputGeometry output;
    Scale scale;
};

class ScaleOfTest : public ::testing::TestWithParam<ScaleCase> {};

// The plain quotient of the sizes will not do, because logical sizes are whole numbers: 2560 /
// 1462 is about 1.751, yet 7/4 is wanted, as 2560 / 1.75 = 1462.86 and 1600 / 1.75 = 914.29 cut to
// 1462 and 914. Widths 682 and 683 must both give 3/2, whichever way the compositor rounded.
TEST_P(ScaleOfTest, IsTheSimplestScaleBothSizesAllow) {
    EXPECT_EQ(ScaleOf(GetParam().output), GetParam().scale);
}

// The last argument names each test from its case. gtest wants those names unique and made of
// letters, digits and underscores, so keep to that when adding a case.
INSTANTIATE_TEST_SUITE_P(
    Scales, ScaleOfTest,
    ::testing::Values(ScaleCase{"one", kScale1, {1, 1}}, ScaleCase{"two", kScale2, {2, 1}},
                      ScaleCase{"three_halves_truncated", kScale15, {3, 2}},
                      ScaleCase{"three_halves_rounded", {{0, 0, 683, 512}, 1024, 768}, {3, 2}},
                      ScaleCase{"five_quarters", kScale125, {5, 4}},
                      ScaleCase{"seven_quarters", {{0, 0, 1462, 914}, 2560, 1600}, {7, 4}},
                      ScaleCase{"eleven_tenths", {{0, 0, 930, 698}, 1024, 768}, {11, 10}},
                      ScaleCase{"three_halves_full_hd", {{0, 0, 1280, 720}, 1920, 1080}, {3, 2}},
                      ScaleCase{"three", {{0, 0, 1280, 720}, 3840, 2160}, {3, 1}},
                      ScaleCase{"one_pixel_wide", {{0, 0, 1, 1}, 2, 2}, {2, 1}}),
    testsupport::CaseName<ScaleCase>);

struct MapCase {
    std::string name;
    std::vector<OutputGeometry> outputs;
    ScreenPoint at;
    // The output's index in the list, then the pixel counted from that output's own corner;
    // nullopt where no readable output lies under the point.
    std::optional<OutputPixel> wanted;
};

class MapToOutputTest : public ::testing::TestWithParam<MapCase> {};

// The wanted pixel is the whole part of (logical offset + 0.5) x scale, the offset being taken
// from the output's corner. At 1.5, x 400 gives 600.75, so 600; at 1.25, x 3 gives 4.375, so 4.
TEST_P(MapToOutputTest, GivesThePhysicalPixelUnderTheLogicalPixelsCentre) {
    EXPECT_EQ(MapToOutput(GetParam().outputs, GetParam().at), GetParam().wanted);
}

// Edges are half open: x 1023 belongs to the left output and x 1024 to the right one, where offset
// 0 at scale 2 gives pixel 1. An output left of the origin works the same way: -1 is offset 1279
// from -1280. The rotated output gives nothing although the point is inside its logical rectangle.
INSTANTIATE_TEST_SUITE_P(
    Points, MapToOutputTest,
    ::testing::Values(
        MapCase{"scale1_origin", {kScale1}, {0, 0}, OutputPixel{0, {0, 0}}},
        MapCase{"scale1_middle", {kScale1}, {700, 60}, OutputPixel{0, {700, 60}}},
        MapCase{"scale1_last_pixel", {kScale1}, {1023, 767}, OutputPixel{0, {1023, 767}}},
        MapCase{"scale1_right_of_it", {kScale1}, {1024, 0}, std::nullopt},
        MapCase{"scale1_below_it", {kScale1}, {0, 768}, std::nullopt},
        MapCase{"scale1_left_of_it", {kScale1}, {-1, 0}, std::nullopt},
        // At 2 a logical pixel is 2 x 2; its centre is the corner of the lower right one.
        MapCase{"scale2_origin", {kScale2}, {0, 0}, OutputPixel{0, {1, 1}}},
        MapCase{"scale2_middle", {kScale2}, {10, 20}, OutputPixel{0, {21, 41}}},
        MapCase{"scale2_last_pixel", {kScale2}, {511, 383}, OutputPixel{0, {1023, 767}}},
        MapCase{"scale2_right_of_it", {kScale2}, {512, 0}, std::nullopt},
        // At 1.5 logical pixel 1 spans physical 1.5 to 3: its centre, 2.25, is in pixel 2.
        MapCase{"scale15_origin", {kScale15}, {0, 0}, OutputPixel{0, {0, 0}}},
        MapCase{"scale15_first_odd", {kScale15}, {1, 1}, OutputPixel{0, {2, 2}}},
        MapCase{"scale15_second_even", {kScale15}, {2, 2}, OutputPixel{0, {3, 3}}},
        MapCase{"scale15_window_edge", {kScale15}, {700 - 300, 60}, OutputPixel{0, {600, 90}}},
        MapCase{"scale15_last_pixel", {kScale15}, {681, 511}, OutputPixel{0, {1022, 767}}},
        MapCase{"scale15_right_of_it", {kScale15}, {682, 0}, std::nullopt},
        // At 1.25 logical pixel 1 spans 1.25 to 2.5: its centre 1.875 is in pixel 1.
        MapCase{"scale125_first", {kScale125}, {1, 0}, OutputPixel{0, {1, 0}}},
        MapCase{"scale125_third", {kScale125}, {3, 3}, OutputPixel{0, {4, 4}}},
        MapCase{"scale125_fourth", {kScale125}, {4, 4}, OutputPixel{0, {5, 5}}},
        MapCase{"scale125_last_pixel", {kScale125}, {1023, 639}, OutputPixel{0, {1279, 799}}},
        MapCase{"pair_left_last_column", {kLeft, kRight}, {1023, 10}, OutputPixel{0, {1023, 10}}},
        MapCase{"pair_right_first_column", {kLeft, kRight}, {1024, 10}, OutputPixel{1, {1, 21}}},
        MapCase{"pair_right_last_pixel", {kLeft, kRight}, {1663, 399}, OutputPixel{1, {1279, 799}}},
        MapCase{"pair_right_of_both", {kLeft, kRight}, {1664, 0}, std::nullopt},
        MapCase{"pair_gap_below_right", {kLeft, kRight}, {1100, 400}, std::nullopt},
        MapCase{"pair_left_bottom_row", {kLeft, kRight}, {1000, 767}, OutputPixel{0, {1000, 767}}},
        MapCase{"left_of_origin",
                {{{-1280, 0, 1280, 800}, 1280, 800}, kScale1},
                {-1, 5},
                OutputPixel{0, {1279, 5}}},
        MapCase{"rotated_output_is_not_read",
                {{{0, 0, 768, 1024}, 1024, 768, 1}},
                {10, 10},
                std::nullopt},
        MapCase{"no_outputs", {}, {0, 0}, std::nullopt}),
    testsupport::CaseName<MapCase>);

// Shared by two suites that read the last field in different units: physical pixels for
// PhysicalCover, logical pixels for CaptureRegion. Both count from the output's corner, while the
// input rectangle is in layout coordinates.
struct RectCase {
    std::string name;
    OutputGeometry output;
    ScreenRect logical;
    ScreenRect wanted;
};

class PhysicalCoverTest : public ::testing::TestWithParam<RectCase> {};

// The start rounds down and the end rounds up, so a pixel touched only in part is included.
TEST_P(PhysicalCoverTest, HoldsEveryPhysicalPixelTheRectangleTouches) {
    EXPECT_EQ(PhysicalCover(GetParam().output, GetParam().logical), GetParam().wanted);
}

// Clipping comes before scaling: x 500 to 600 on an output 512 wide leaves 500 to 512, which is
// 1000 to 1024 at scale 2, hence a width of 24. On the second output, 1000 to 1034 leaves 1024 to
// 1034, offsets 0 to 10, physical 0 to 20.
INSTANTIATE_TEST_SUITE_P(
    Rects, PhysicalCoverTest,
    ::testing::Values(RectCase{"scale1", kScale1, {10, 20, 5, 6}, {10, 20, 5, 6}},
                      RectCase{"scale2", kScale2, {10, 20, 5, 6}, {20, 40, 10, 12}},
                      // 1.5 to 4.5: pixels 1 to 4.
                      RectCase{"scale15_half_pixels", kScale15, {1, 1, 2, 2}, {1, 1, 4, 4}},
                      RectCase{"scale15_whole_pixels", kScale15, {2, 2, 2, 2}, {3, 3, 3, 3}},
                      RectCase{
                          "clipped_at_the_edge", kScale2, {500, -10, 100, 20}, {1000, 0, 24, 20}},
                      RectCase{"missing_it", kScale1, {2000, 0, 10, 10}, {}},
                      RectCase{"second_output", kRight, {1000, 0, 34, 10}, {0, 0, 20, 20}}),
    testsupport::CaseName<RectCase>);

class CaptureRegionTest : public ::testing::TestWithParam<RectCase> {};

// Besides comparing with the table, this checks the rules behind it, so a mistyped expectation is
// caught too.
TEST_P(CaptureRegionTest, IsClippedAndStartsOnAWholePhysicalPixel) {
    const RectCase& c = GetParam();
    const ScreenRect region = CaptureRegion(c.output, c.logical);
    EXPECT_EQ(region, c.wanted);
    // A rectangle that misses the output gives an empty region, for which the rules below mean
    // nothing.
    if (!region.Empty()) {
        const Scale scale = ScaleOf(c.output);
        // The start must be a multiple of the scale's denominator: at 3/2, 100 x 3 divides by 2
        // but 101 x 3 does not.
        EXPECT_EQ(region.x * scale.numerator % scale.denominator, 0);
        EXPECT_EQ(region.y * scale.numerator % scale.denominator, 0);
        // Still everything asked for that lies on the output.
        const ScreenRect onOutput = c.logical.Intersection(c.output.logical);
        // The region counts from the output's corner; adding that corner back makes it comparable
        // with the layout rectangles.
        const ScreenRect asLayout{region.x + c.output.logical.x, region.y + c.output.logical.y,
                                  region.width, region.height};
        // Moving the start may only add pixels, and the next check keeps the additions on the
        // output.
        EXPECT_TRUE(asLayout.Contains(onOutput));
        EXPECT_TRUE(c.output.logical.Contains(asLayout));
    }
}

// Only the start moves; the end stays. At 1.5, x 101 to 112 becomes 100 to 112, so the width grows
// from 11 to 12. At 1.25 starts go down to a multiple of 4, so y 33 becomes 32. Whole scales leave
// the rectangle alone.
INSTANTIATE_TEST_SUITE_P(
    Regions, CaptureRegionTest,
    ::testing::Values(
        RectCase{"scale1", kScale1, {101, 33, 11, 11}, {101, 33, 11, 11}},
        RectCase{"scale2", kScale2, {101, 33, 11, 11}, {101, 33, 11, 11}},
        RectCase{"scale15_odd_start", kScale15, {101, 33, 11, 11}, {100, 32, 12, 12}},
        RectCase{"scale15_even_start", kScale15, {100, 32, 11, 11}, {100, 32, 11, 11}},
        RectCase{"scale125", kScale125, {101, 33, 11, 11}, {100, 32, 12, 12}},
        RectCase{"clipped_top_left", kScale15, {-10, -10, 30, 30}, {0, 0, 20, 20}},
        RectCase{"clipped_bottom_right", kScale15, {670, 500, 30, 30}, {670, 500, 12, 12}},
        RectCase{"second_output", kRight, {1000, 10, 40, 11}, {0, 10, 16, 11}},
        RectCase{"missing_it", kRight, {0, 0, 100, 100}, {}}),
    testsupport::CaseName<RectCase>);

// These are regions the suite above expects from CaptureRegion, so the division leaves no
// remainder: 100 x 3 / 2 = 150 and 100 x 5 / 4 = 125.
TEST(RegionOrigin, IsTheRegionsFirstPixelScaledExactly) {
    EXPECT_EQ(RegionOrigin(kScale15, {100, 32, 12, 12}), (ScreenPoint{150, 48}));
    EXPECT_EQ(RegionOrigin(kScale125, {100, 32, 12, 12}), (ScreenPoint{125, 40}));
    EXPECT_EQ(RegionOrigin(kScale2, {101, 33, 11, 11}), (ScreenPoint{202, 66}));
    // Relative to the output: its layout position, x 1024, does not enter the result.
    EXPECT_EQ(RegionOrigin(kRight, {0, 10, 16, 11}), (ScreenPoint{0, 20}));
}

}  // namespace
