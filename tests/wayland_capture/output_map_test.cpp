// Where XWayland's logical coordinates land on the outputs' own pixels:
// integer and fractional scales, outputs side by side at different scales,
// edges and the gaps between outputs; and that the two kinds of pixel do not
// mix.
#include "platform/wayland/output_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/wayland/output_image.h"
#include "support/case_name.h"

namespace {

using platform::ScreenPoint;
using platform::ScreenRect;
using platform::wayland::CaptureRegion;
using platform::wayland::MapToOutput;
using platform::wayland::OutputGeometry;
using platform::wayland::OutputPixel;
using platform::wayland::OutputPoint;
using platform::wayland::OutputRect;
using platform::wayland::PhysicalCover;
using platform::wayland::PointerPlaceKnown;
using platform::wayland::RegionOrigin;
using platform::wayland::Scale;
using platform::wayland::ScaleOf;
using platform::wayland::ToBuffer;

// A root point and an output's pixel are different types: one given where the
// other is meant does not compile, whichever way round.
static_assert(!std::is_convertible_v<ScreenPoint, OutputPoint> &&
              !std::is_convertible_v<OutputPoint, ScreenPoint>);
static_assert(!std::is_convertible_v<ScreenRect, OutputRect> &&
              !std::is_convertible_v<OutputRect, ScreenRect>);
template <class Point>
concept MapsFromPoint = requires(std::span<const OutputGeometry> outputs, Point at) {
    MapToOutput(outputs, at);
};
static_assert(MapsFromPoint<ScreenPoint> && !MapsFromPoint<OutputPoint>);
template <class Point>
concept TurnsIntoBuffer = requires(const OutputGeometry& output, Point shown) {
    ToBuffer(output, shown);
};
static_assert(TurnsIntoBuffer<OutputPoint> && TurnsIntoBuffer<OutputRect> &&
              !TurnsIntoBuffer<ScreenPoint> && !TurnsIntoBuffer<ScreenRect>);
template <class Rect>
concept CoversFromRect = requires(const OutputGeometry& output, Rect logical) {
    PhysicalCover(output, logical);
};
static_assert(CoversFromRect<ScreenRect> && !CoversFromRect<OutputRect>);
template <class Point, class Rect>
concept ReadsImageAt = requires(platform::wayland::OutputImage& image,
                                const platform::wayland::ShmImage& frame, Point at, Rect keep) {
    image.At(at);
    image.Merge(frame, at, keep);
};
static_assert(ReadsImageAt<OutputPoint, OutputRect> && !ReadsImageAt<ScreenPoint, OutputRect> &&
              !ReadsImageAt<OutputPoint, ScreenRect>);
template <class Rect, class Point>
concept HoldsPoint = requires(const Rect& rect, Point at) {
    rect.Contains(at);
};
static_assert(HoldsPoint<ScreenRect, ScreenPoint> && HoldsPoint<OutputRect, OutputPoint> &&
              !HoldsPoint<ScreenRect, OutputPoint> && !HoldsPoint<OutputRect, ScreenPoint>);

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
                      ScaleCase{"one_pixel_wide", {{0, 0, 1, 1}, 2, 2}, {2, 1}},
                      // Turned a quarter, the layout sees the mode's height across.
                      ScaleCase{"turned_two", {{0, 0, 384, 512}, 1024, 768, 1}, {2, 1}},
                      ScaleCase{"turned_three_halves", {{0, 0, 512, 682}, 1024, 768, 3}, {3, 2}},
                      ScaleCase{"upside_down_one", {{0, 0, 1024, 768}, 1024, 768, 2}, {1, 1}}),
    testsupport::CaseName<ScaleCase>);

// The output hit and its own pixel, on outputs that are not turned, where
// the buffer's pixel is the one shown.
struct Hit {
    int output = -1;
    OutputPoint pixel;
    friend bool operator==(const Hit&, const Hit&) = default;
};

struct MapCase {
    std::string name;
    std::vector<OutputGeometry> outputs;
    ScreenPoint at;
    std::optional<Hit> wanted;
};

class MapToOutputTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapToOutputTest, GivesTheOutputsPixelUnderTheRootPixelsCentre) {
    const std::optional<OutputPixel> mapped = MapToOutput(GetParam().outputs, GetParam().at);
    ASSERT_EQ(mapped.has_value(), GetParam().wanted.has_value());
    if (mapped) {
        EXPECT_EQ((Hit{mapped->output, mapped->pixel}), GetParam().wanted);
        EXPECT_EQ(mapped->shown, mapped->pixel);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, MapToOutputTest,
    ::testing::Values(
        MapCase{"scale1_origin", {kScale1}, {0, 0}, Hit{0, {0, 0}}},
        MapCase{"scale1_middle", {kScale1}, {700, 60}, Hit{0, {700, 60}}},
        MapCase{"scale1_last_pixel", {kScale1}, {1023, 767}, Hit{0, {1023, 767}}},
        MapCase{"scale1_right_of_it", {kScale1}, {1024, 0}, std::nullopt},
        MapCase{"scale1_below_it", {kScale1}, {0, 768}, std::nullopt},
        MapCase{"scale1_left_of_it", {kScale1}, {-1, 0}, std::nullopt},
        // At 2 a logical pixel is 2 x 2; its centre is the corner of the lower right one.
        MapCase{"scale2_origin", {kScale2}, {0, 0}, Hit{0, {1, 1}}},
        MapCase{"scale2_middle", {kScale2}, {10, 20}, Hit{0, {21, 41}}},
        MapCase{"scale2_last_pixel", {kScale2}, {511, 383}, Hit{0, {1023, 767}}},
        MapCase{"scale2_right_of_it", {kScale2}, {512, 0}, std::nullopt},
        // At 1.5 logical pixel 1 spans physical 1.5 to 3: its centre, 2.25, is in pixel 2.
        MapCase{"scale15_origin", {kScale15}, {0, 0}, Hit{0, {0, 0}}},
        MapCase{"scale15_first_odd", {kScale15}, {1, 1}, Hit{0, {2, 2}}},
        MapCase{"scale15_second_even", {kScale15}, {2, 2}, Hit{0, {3, 3}}},
        MapCase{"scale15_window_edge", {kScale15}, {700 - 300, 60}, Hit{0, {600, 90}}},
        MapCase{"scale15_last_pixel", {kScale15}, {681, 511}, Hit{0, {1022, 767}}},
        MapCase{"scale15_right_of_it", {kScale15}, {682, 0}, std::nullopt},
        // At 1.25 logical pixel 1 spans 1.25 to 2.5: its centre 1.875 is in pixel 1.
        MapCase{"scale125_first", {kScale125}, {1, 0}, Hit{0, {1, 0}}},
        MapCase{"scale125_third", {kScale125}, {3, 3}, Hit{0, {4, 4}}},
        MapCase{"scale125_fourth", {kScale125}, {4, 4}, Hit{0, {5, 5}}},
        MapCase{"scale125_last_pixel", {kScale125}, {1023, 639}, Hit{0, {1279, 799}}},
        MapCase{"pair_left_last_column", {kLeft, kRight}, {1023, 10}, Hit{0, {1023, 10}}},
        MapCase{"pair_right_first_column", {kLeft, kRight}, {1024, 10}, Hit{1, {1, 21}}},
        MapCase{"pair_right_last_pixel", {kLeft, kRight}, {1663, 399}, Hit{1, {1279, 799}}},
        MapCase{"pair_right_of_both", {kLeft, kRight}, {1664, 0}, std::nullopt},
        MapCase{"pair_gap_below_right", {kLeft, kRight}, {1100, 400}, std::nullopt},
        MapCase{"pair_left_bottom_row", {kLeft, kRight}, {1000, 767}, Hit{0, {1000, 767}}},
        MapCase{"left_of_origin",
                {{{-1280, 0, 1280, 800}, 1280, 800}, kScale1},
                {-1, 5},
                Hit{0, {1279, 5}}},
        MapCase{"unknown_transform_is_not_read",
                {{{0, 0, 1024, 768}, 1024, 768, 8}},
                {10, 10},
                std::nullopt},
        MapCase{"no_outputs", {}, {0, 0}, std::nullopt}),
    testsupport::CaseName<MapCase>);

struct CoverCase {
    std::string name;
    OutputGeometry output;
    ScreenRect logical;
    OutputRect wanted;
};

class PhysicalCoverTest : public ::testing::TestWithParam<CoverCase> {};

TEST_P(PhysicalCoverTest, HoldsEveryOutputPixelTheRectangleTouches) {
    EXPECT_EQ(PhysicalCover(GetParam().output, GetParam().logical), GetParam().wanted);
}

INSTANTIATE_TEST_SUITE_P(
    Rects, PhysicalCoverTest,
    ::testing::Values(CoverCase{"scale1", kScale1, {10, 20, 5, 6}, {10, 20, 5, 6}},
                      CoverCase{"scale2", kScale2, {10, 20, 5, 6}, {20, 40, 10, 12}},
                      // 1.5 to 4.5: pixels 1 to 4.
                      CoverCase{"scale15_half_pixels", kScale15, {1, 1, 2, 2}, {1, 1, 4, 4}},
                      CoverCase{"scale15_whole_pixels", kScale15, {2, 2, 2, 2}, {3, 3, 3, 3}},
                      CoverCase{
                          "clipped_at_the_edge", kScale2, {500, -10, 100, 20}, {1000, 0, 24, 20}},
                      CoverCase{"missing_it", kScale1, {2000, 0, 10, 10}, {}},
                      CoverCase{"second_output", kRight, {1000, 0, 34, 10}, {0, 0, 20, 20}}),
    testsupport::CaseName<CoverCase>);

// A region is in logical pixels counted from the output's top-left.
struct RectCase {
    std::string name;
    OutputGeometry output;
    ScreenRect logical;
    ScreenRect wanted;
};

class CaptureRegionTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(CaptureRegionTest, IsClippedAndStartsOnAWholeOutputPixel) {
    const RectCase& c = GetParam();
    const ScreenRect region = CaptureRegion(c.output, c.logical);
    EXPECT_EQ(region, c.wanted);
    if (!region.Empty()) {
        const Scale scale = ScaleOf(c.output);
        EXPECT_EQ(region.x * scale.numerator % scale.denominator, 0);
        EXPECT_EQ(region.y * scale.numerator % scale.denominator, 0);
        // Still everything asked for that lies on the output.
        const ScreenRect onOutput = c.logical.Intersection(c.output.logical);
        const ScreenRect asLayout{region.x + c.output.logical.x, region.y + c.output.logical.y,
                                  region.width, region.height};
        EXPECT_TRUE(asLayout.Contains(onOutput));
        EXPECT_TRUE(c.output.logical.Contains(asLayout));
    }
}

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
        RectCase{"missing_it", kRight, {0, 0, 100, 100}, {}},
        // Turned a quarter: with its mirror image about the output's centre.
        RectCase{
            "turned_90", {{0, 0, 768, 1024}, 1024, 768, 1}, {100, 30, 11, 11}, {100, 30, 568, 964}},
        RectCase{"turned_270_past_the_centre",
                 {{0, 0, 768, 1024}, 1024, 768, 3},
                 {600, 900, 50, 50},
                 {118, 74, 532, 876}},
        RectCase{"turned_270_scale15",
                 {{0, 0, 512, 682}, 1024, 768, 3},
                 {101, 33, 11, 11},
                 {100, 32, 312, 618}},
        RectCase{"upside_down_as_asked",
                 {{0, 0, 1024, 768}, 1024, 768, 2},
                 {101, 33, 11, 11},
                 {101, 33, 11, 11}}),
    testsupport::CaseName<RectCase>);

// wlroots turns a region in logical pixels, then scales it: on a quarter-turned
// output the symmetric region lands in the same place whichever way it turns.
TEST(RegionInBuffer, IsTheRegionTurnedThenScaled) {
    using platform::wayland::RegionInBuffer;
    EXPECT_EQ(RegionInBuffer(kScale15, {100, 32, 12, 12}),
              RegionOrigin(kScale15, {100, 32, 12, 12}));
    EXPECT_EQ(RegionInBuffer(kScale2, {101, 33, 11, 11}), (OutputPoint{202, 66}));
    const OutputGeometry turned90{{0, 0, 384, 512}, 1024, 768, 1};
    const OutputGeometry turned270{{0, 0, 384, 512}, 1024, 768, 3};
    EXPECT_EQ(RegionInBuffer(turned90, {10, 20, 364, 472}), (OutputPoint{40, 20}));
    EXPECT_EQ(RegionInBuffer(turned270, {10, 20, 364, 472}), (OutputPoint{40, 20}));
    // Upside down at 2: 512 - 111 logical from the right, 384 - 44 from the bottom.
    EXPECT_EQ(RegionInBuffer({{0, 0, 512, 384}, 1024, 768, 2}, {101, 33, 10, 11}),
              (OutputPoint{802, 680}));
    // Mirrored at 1.5 across 682 logical pixels, as the compositor counts them.
    EXPECT_EQ(RegionInBuffer({{0, 0, 682, 512}, 1024, 768, 4}, {100, 32, 12, 12}),
              (OutputPoint{855, 48}));
}

TEST(RegionOrigin, IsTheRegionsFirstPixelScaledExactly) {
    EXPECT_EQ(RegionOrigin(kScale15, {100, 32, 12, 12}), (OutputPoint{150, 48}));
    EXPECT_EQ(RegionOrigin(kScale125, {100, 32, 12, 12}), (OutputPoint{125, 40}));
    EXPECT_EQ(RegionOrigin(kScale2, {101, 33, 11, 11}), (OutputPoint{202, 66}));
    EXPECT_EQ(RegionOrigin(kRight, {0, 10, 16, 11}), (OutputPoint{0, 20}));
}

// Turned and flipped outputs. Each transform is told by where the buffer's
// first pixel shows and which way its rows and columns run on the screen
// (wl_output.transform: the compositor draws the layout into the buffer
// turned counter-clockwise, after a flip about the vertical axis, so the
// screen shows the buffer turned clockwise); the whole shown image is built from that, and every
// logical pixel must read the buffer pixel shown under its centre. The buffer is wider than high
// and every pixel differs, so any wrong turn or flip shows.
struct Axes {
    std::string name;
    int transform;
    bool firstRight;    // the buffer's first pixel shows on the right...
    bool firstBottom;   // ...and at the bottom
    OutputPoint along;  // where the buffer's next column shows, from a pixel
    OutputPoint down;   // where its next row shows
};

class TransformTest : public ::testing::TestWithParam<Axes> {};

TEST_P(TransformTest, EveryLogicalPixelReadsTheBufferPixelShownUnderIt) {
    const Axes& t = GetParam();
    constexpr int kBufferWidth = 96;
    constexpr int kBufferHeight = 64;
    auto bufferValue = [](OutputPoint p) { return p.y * kBufferWidth + p.x; };
    const bool turned = t.along.x == 0;
    const int shownWidth = turned ? kBufferHeight : kBufferWidth;
    const int shownHeight = turned ? kBufferWidth : kBufferHeight;
    // The screen as the transform shows the buffer.
    std::vector<int> shown(static_cast<std::size_t>(shownWidth * shownHeight), -1);
    const OutputPoint first{t.firstRight ? shownWidth - 1 : 0, t.firstBottom ? shownHeight - 1 : 0};
    for (int by = 0; by < kBufferHeight; ++by) {
        for (int bx = 0; bx < kBufferWidth; ++bx) {
            const OutputPoint at{first.x + bx * t.along.x + by * t.down.x,
                                 first.y + bx * t.along.y + by * t.down.y};
            ASSERT_TRUE(at.x >= 0 && at.x < shownWidth && at.y >= 0 && at.y < shownHeight);
            shown[static_cast<std::size_t>(at.y * shownWidth + at.x)] = bufferValue({bx, by});
        }
    }
    struct ScaleRow {
        const char* what;
        int logicalWidth;
        int logicalHeight;
    };
    // Logical sizes truncated at 1.5, as wlroots does.
    const ScaleRow scales[] = {{"scale 1", shownWidth, shownHeight},
                               {"scale 2", shownWidth / 2, shownHeight / 2},
                               {"scale 1.5", shownWidth * 2 / 3, shownHeight * 2 / 3}};
    for (const ScaleRow& scale : scales) {
        SCOPED_TRACE(scale.what);
        const ScreenRect place{-300, 40, scale.logicalWidth, scale.logicalHeight};
        const OutputGeometry output{place, kBufferWidth, kBufferHeight, t.transform};
        // The same output shown upright, whose pixels are the shown ones.
        const OutputGeometry upright{place, shownWidth, shownHeight, 0};
        ASSERT_EQ(ScaleOf(output), ScaleOf(upright));
        const OutputGeometry outputs[] = {output};
        const OutputGeometry uprights[] = {upright};
        for (int y = place.y; y < place.Bottom(); ++y) {
            for (int x = place.x; x < place.Right(); ++x) {
                const auto mapped = MapToOutput(outputs, {x, y});
                const auto wanted = MapToOutput(uprights, {x, y});
                ASSERT_TRUE(mapped && wanted);
                ASSERT_EQ(mapped->shown, wanted->pixel) << x << ", " << y;
                ASSERT_EQ(
                    bufferValue(mapped->pixel),
                    shown[static_cast<std::size_t>(wanted->pixel.y * shownWidth + wanted->pixel.x)])
                    << "logical " << x << ", " << y;
            }
        }
    }
    // A rectangle's buffer pixels are those of its own pixels.
    const OutputGeometry output{
        {0, 0, shownWidth, shownHeight}, kBufferWidth, kBufferHeight, t.transform};
    const OutputRect part{5, 9, 13, 7};
    const OutputRect inBuffer = ToBuffer(output, part);
    ASSERT_EQ(inBuffer.width * inBuffer.height, part.width * part.height);
    for (int y = part.y; y < part.Bottom(); ++y) {
        for (int x = part.x; x < part.Right(); ++x) {
            EXPECT_TRUE(inBuffer.Contains(ToBuffer(output, OutputPoint{x, y}))) << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Transforms, TransformTest,
                         ::testing::Values(Axes{"normal", 0, false, false, {1, 0}, {0, 1}},
                                           // Its top row turned to the right edge, running down.
                                           Axes{"turned_90", 1, true, false, {0, 1}, {-1, 0}},
                                           Axes{"turned_180", 2, true, true, {-1, 0}, {0, -1}},
                                           Axes{"turned_270", 3, false, true, {0, -1}, {1, 0}},
                                           Axes{"flipped", 4, true, false, {-1, 0}, {0, 1}},
                                           Axes{"flipped_90", 5, false, false, {0, 1}, {1, 0}},
                                           Axes{"flipped_180", 6, false, true, {1, 0}, {0, -1}},
                                           Axes{"flipped_270", 7, true, true, {0, -1}, {-1, 0}}),
                         testsupport::CaseName<Axes>);

// The magnifier's area on a turned output runs as the screen does, not as the
// buffer: the pixel right of the centre on the screen is the one shown there.
TEST(TransformArea, RunsAsTheScreenShowsIt) {
    using platform::wayland::OutputImage;
    using platform::wayland::ShmImage;
    constexpr int kWidth = 40;
    constexpr int kHeight = 30;
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int value = y * kWidth + x;
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(value & 255),
                                       static_cast<std::uint8_t>(value >> 8), 0, 0});
        }
    }
    OutputImage image(kWidth, kHeight);
    image.Merge(ShmImage{bytes, kWidth, kHeight, kWidth * 4}, {0, 0}, {});
    for (int transform = 0; transform < 8; ++transform) {
        SCOPED_TRACE(transform);
        const OutputGeometry output{{0, 0, 1, 1}, kWidth, kHeight, transform};
        const OutputPoint centre{7, 11};
        const auto area = image.AreaAround(output, centre, {100, 100});
        EXPECT_EQ(area.At(0, 0), image.At(ToBuffer(output, centre)));
        EXPECT_EQ(area.At(1, 0), image.At(ToBuffer(output, OutputPoint{8, 11})));
        EXPECT_EQ(area.At(0, -2), image.At(ToBuffer(output, OutputPoint{7, 9})));
        // Off the shown output, however the buffer lies.
        EXPECT_EQ(area.At(-platform::kAreaRadius, 0) == platform::kInvalidPixel,
                  centre.x - platform::kAreaRadius < 0);
    }
}

// X keeps the pointer on its root, which starts at the layout's origin: on an
// output left of or above it, X says the root's edge, which may be anywhere
// on that output, or on the edge itself.
struct PlaceCase {
    std::string name;
    std::vector<OutputGeometry> outputs;
    ScreenPoint at;
    bool known;
};

class PointerPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PointerPlaceTest, IsKnownWhereNoOtherPlaceGivesXTheSamePosition) {
    EXPECT_EQ(PointerPlaceKnown(GetParam().outputs, GetParam().at), GetParam().known);
}

// HEADLESS-1 at the origin; HEADLESS-2, 800 x 600, left of it, above it, or
// left and above.
constexpr OutputGeometry kMain{{0, 0, 1024, 768}, 1024, 768};
constexpr OutputGeometry kLeftOfOrigin{{-800, 0, 800, 600}, 800, 600};
constexpr OutputGeometry kAboveOrigin{{300, -600, 800, 600}, 800, 600};
constexpr OutputGeometry kLeftAndAbove{{-800, -200, 800, 600}, 800, 600};

INSTANTIATE_TEST_SUITE_P(
    Places, PointerPlaceTest,
    ::testing::Values(PlaceCase{"one_output_left_edge", {kMain}, {0, 250}, true},
                      PlaceCase{"one_output_corner", {kMain}, {0, 0}, true},
                      PlaceCase{"one_output_far_corner", {kMain}, {1023, 767}, true},
                      PlaceCase{"beside_the_origin_edge", {kMain, kLeftOfOrigin}, {0, 250}, false},
                      PlaceCase{"left_output_first", {kLeftOfOrigin, kMain}, {0, 599}, false},
                      PlaceCase{"below_the_left_output", {kMain, kLeftOfOrigin}, {0, 600}, true},
                      PlaceCase{"one_pixel_in", {kMain, kLeftOfOrigin}, {1, 250}, true},
                      PlaceCase{"top_edge_beside_left", {kMain, kLeftOfOrigin}, {500, 0}, true},
                      PlaceCase{"top_edge_under_above", {kMain, kAboveOrigin}, {500, 0}, false},
                      PlaceCase{"top_edge_past_above", {kMain, kAboveOrigin}, {100, 0}, true},
                      PlaceCase{"top_edge_last_of_above", {kMain, kAboveOrigin}, {1023, 0}, false},
                      PlaceCase{"left_and_above_corner", {kMain, kLeftAndAbove}, {0, 0}, false},
                      PlaceCase{"left_and_above_side", {kMain, kLeftAndAbove}, {0, 399}, false},
                      PlaceCase{"left_and_above_below_it", {kMain, kLeftAndAbove}, {0, 400}, true},
                      PlaceCase{"left_and_above_top_edge", {kMain, kLeftAndAbove}, {10, 0}, true},
                      // Side by side right of the origin, as most layouts are.
                      PlaceCase{"pair_left_edge", {kLeft, kRight}, {0, 100}, true},
                      PlaceCase{"pair_top_edge", {kLeft, kRight}, {1500, 0}, true}),
    testsupport::CaseName<PlaceCase>);

}  // namespace
