// Where the cursor may be in a captured frame: the pointer's trail around the
// frame's presentation time, or every place seen when the time cannot say; the
// pixels a cursor of known or unknown shape covers there; and when an older
// frame shows the pixels under a resting cursor free of it.
#include "platform/wayland/pointer_trail.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace {

using testsupport::PrintTo;

using colour::ColorValue;
using platform::kInvalidPixel;
using platform::ScreenRect;
using platform::wayland::CursorCover;
using platform::wayland::CursorSpan;
using platform::wayland::kComposedBefore;
using platform::wayland::kCursorReach;
using platform::wayland::kReportedAfter;
using platform::wayland::OutputPoint;
using platform::wayland::OutputRect;
using platform::wayland::PointerSample;
using platform::wayland::ShowsNoCursor;

constexpr std::int64_t kMs = 1'000'000;

// The pointer read every 2 ms while it moves 10 pixels right each time, from
// (0, 0) at 100 ms (the request) to (200, 0) at 140 ms.
std::vector<PointerSample> Sweep() {
    std::vector<PointerSample> trail;
    for (int i = 0; i <= 20; ++i) {
        trail.push_back({100 * kMs + i * 2 * kMs, {10 * i, 0}});
    }
    return trail;
}
const ScreenRect kEverywhere{0, 0, 201, 1};

struct SpanCase {
    std::string name;
    std::vector<PointerSample> trail;
    std::optional<std::int64_t> presented;
    ScreenRect wanted;
};

class CursorSpanTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(CursorSpanTest, HoldsThePathAroundThePresentationTime) {
    const SpanCase& c = GetParam();
    EXPECT_EQ(CursorSpan(c.trail, 100 * kMs, c.presented, kEverywhere), c.wanted);
}

INSTANTIATE_TEST_SUITE_P(
    Trails, CursorSpanTest,
    ::testing::Values(
        // Presented at 130 ms: composed from 118 ms on (the sample at 118, x
        // 90), reported by 134 ms (x 170).
        SpanCase{"in_the_middle", Sweep(), 130 * kMs, {90, 0, 81, 1}},
        // Just after the request: nothing before the request counts; reported
        // by 105 ms (the sample at 106, x 30).
        SpanCase{"right_after_the_request", Sweep(), 101 * kMs, {0, 0, 31, 1}},
        // Composed from 113 ms (the sample at 112, x 60), reported by 129 (130, x 150).
        SpanCase{"between_two_samples", Sweep(), 125 * kMs, {60, 0, 91, 1}},
        SpanCase{"no_time", Sweep(), std::nullopt, kEverywhere},
        SpanCase{"before_the_request", Sweep(), 90 * kMs, kEverywhere},
        // Not read again long enough after it: the trail cannot bound it.
        SpanCase{"past_the_trail", Sweep(), 138 * kMs, kEverywhere},
        SpanCase{"empty_trail", {}, 120 * kMs, kEverywhere},
        // Read rarely: the path between two reads is their bounding box.
        SpanCase{"two_reads_far_apart",
                 {{100 * kMs, {0, 0}}, {200 * kMs, {300, 40}}},
                 150 * kMs,
                 {0, 0, 301, 41}}),
    testsupport::CaseName<SpanCase>);

TEST(CursorSpan, WindowIsLongerBeforeThanAfter) {
    // The frame is composed before it is shown, and X hears of a move just after sway.
    EXPECT_GT(kComposedBefore, kReportedAfter);
    EXPECT_GT(kReportedAfter, 0);
}

struct CoverCase {
    std::string name;
    ScreenRect span;
    std::optional<ScreenRect> shape;
    bool filtered;
    ScreenRect wanted;
};

class CursorCoverTest : public ::testing::TestWithParam<CoverCase> {};

TEST_P(CursorCoverTest, HoldsEveryPixelTheCursorMayChange) {
    const CoverCase& c = GetParam();
    EXPECT_EQ(CursorCover(c.span, c.shape, c.filtered), c.wanted);
}

// The drag's arrow: its tip is the hot spot, its body reaches 4 pixels either side
// and 16 below.
const ScreenRect kArrow{-4, 0, 9, 17};

INSTANTIATE_TEST_SUITE_P(
    Covers, CursorCoverTest,
    ::testing::Values(
        CoverCase{"arrow_at_rest", {100, 50, 1, 1}, kArrow, false, {96, 50, 9, 17}},
        // A pixel more on every side where the compositor filters the scaled cursor.
        CoverCase{"arrow_at_rest_filtered", {100, 50, 1, 1}, kArrow, true, {95, 49, 11, 19}},
        // Anywhere along a path: the arrow over each place of it.
        CoverCase{"arrow_along_a_path", {100, 50, 31, 11}, kArrow, false, {96, 50, 39, 27}},
        CoverCase{
            "unknown_shape",
            {100, 50, 1, 1},
            std::nullopt,
            false,
            {100 - kCursorReach, 50 - kCursorReach, 2 * kCursorReach + 1, 2 * kCursorReach + 1}},
        CoverCase{"no_place", {}, kArrow, false, {}}),
    testsupport::CaseName<CoverCase>);

// A 9 x 9 patch of an output's pixels, of one colour, with the cursor, a 3 x 3
// square with its hot spot in the middle, resting at (4, 4) in the newer frame.
constexpr int kSide = 9;
constexpr ColorValue kGround = 0x204060;
constexpr ColorValue kCursor = 0xFF00FF;
const OutputRect kUnderCursor{3, 3, 3, 3};

std::vector<ColorValue> Patch(std::optional<OutputPoint> cursorAt, ColorValue ground = kGround) {
    std::vector<ColorValue> pixels(kSide * kSide, ground);
    if (cursorAt) {
        for (int y = cursorAt->y - 1; y <= cursorAt->y + 1; ++y) {
            for (int x = cursorAt->x - 1; x <= cursorAt->x + 1; ++x) {
                if (x >= 0 && y >= 0 && x < kSide && y < kSide) {
                    pixels[static_cast<std::size_t>(y * kSide + x)] = kCursor;
                }
            }
        }
    }
    return pixels;
}

struct DoubtCase {
    std::string name;
    std::vector<ColorValue> older;
    bool free;
};

class ShowsNoCursorTest : public ::testing::TestWithParam<DoubtCase> {};

TEST_P(ShowsNoCursorTest, TakesTheOlderFrameOnlyWhereItCannotHoldTheCursor) {
    const DoubtCase& c = GetParam();
    EXPECT_EQ(ShowsNoCursor(c.older, Patch(OutputPoint{4, 4}), kSide, kUnderCursor), c.free);
}

std::vector<ColorValue> WithPixel(std::vector<ColorValue> pixels, int x, int y, ColorValue c) {
    pixels[static_cast<std::size_t>(y * kSide + x)] = c;
    return pixels;
}

INSTANTIATE_TEST_SUITE_P(
    Doubts, ShowsNoCursorTest,
    ::testing::Values(
        // The cursor was elsewhere, off the patch: the older frame shows the ground.
        DoubtCase{"cursor_elsewhere", Patch(std::nullopt), true},
        // The same cursor in the same place: nothing tells it from the ground.
        DoubtCase{"cursor_in_the_same_place", Patch(OutputPoint{4, 4}), false},
        // The same cursor a pixel away still covers the pixel, and shows outside.
        DoubtCase{"cursor_a_pixel_away", Patch(OutputPoint{5, 4}), false},
        DoubtCase{"cursor_two_pixels_up", Patch(OutputPoint{4, 2}), false},
        // Something else changed beside the cursor since: not the same screen.
        DoubtCase{"screen_changed_beside", WithPixel(Patch(std::nullopt), 0, 8, 0x000001), false},
        DoubtCase{"screen_changed_everywhere", Patch(std::nullopt, 0x102030), false},
        // A pixel not known in the older frame proves nothing.
        DoubtCase{"unknown_pixel", WithPixel(Patch(std::nullopt), 1, 1, kInvalidPixel), false}),
    testsupport::CaseName<DoubtCase>);

TEST(ShowsNoCursor, IgnoresWhereOurOwnWindowsWere) {
    // Our magnifier beside the resting cursor in the newer frame only.
    std::vector<ColorValue> resting = Patch(OutputPoint{4, 4});
    for (int x = 6; x < 9; ++x) {
        resting[static_cast<std::size_t>(8 * kSide + x)] = 0x000000;
    }
    const std::vector<ColorValue> older = Patch(std::nullopt);
    EXPECT_FALSE(ShowsNoCursor(older, resting, kSide, kUnderCursor));
    const OutputRect magnifier[] = {{6, 8, 3, 1}};
    EXPECT_TRUE(ShowsNoCursor(older, resting, kSide, kUnderCursor, magnifier));
}

TEST(ShowsNoCursor, RefusesPatchesThatDoNotFit) {
    const std::vector<ColorValue> ground = Patch(std::nullopt);
    const std::vector<ColorValue> resting = Patch(OutputPoint{4, 4});
    EXPECT_FALSE(ShowsNoCursor(ground, resting, kSide, {7, 7, 3, 3}));  // past the patch
    EXPECT_FALSE(ShowsNoCursor(ground, resting, kSide, {}));
    EXPECT_FALSE(ShowsNoCursor(ground, resting, 0, kUnderCursor));
    EXPECT_FALSE(ShowsNoCursor({ground.begin(), ground.end() - 1}, resting, kSide, kUnderCursor));
}

}  // namespace
