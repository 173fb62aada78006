// Where the cursor may be in a captured frame: the pointer's trail around the
// frame's presentation time, or every place seen when the time cannot say.
#include "platform/wayland/pointer_trail.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace {

using platform::ScreenRect;
using platform::wayland::CursorSpan;
using platform::wayland::kComposedBefore;
using platform::wayland::kReportedAfter;
using platform::wayland::PointerSample;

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

}  // namespace
