// The rule for a release that never comes, as plain values: ticks of a drag
// with the arrow's press and release count, the buttons the pointer query
// found, and the time. No toolkit.
#include "picking/lost_release.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace {

using picking::LostRelease;
using std::chrono::milliseconds;
using testsupport::PrintTo;

// The two colours differ so that a verdict shows which tick's reading the rule kept.
constexpr colour::ColorValue kAtRelease = colour::Compose(200, 10, 10);
constexpr colour::ColorValue kLater = colour::Compose(10, 200, 10);
// Stands for a reading that failed. The rule must hand it back as it is, not replace it with a
// colour read later.
constexpr colour::ColorValue kUnread = -1;
// The times of the ticks below, in milliseconds, are written around the wait.
constexpr int kWait = static_cast<int>(LostRelease::kWait.count());

struct TickIn {
    int atMs;
    // A running count, not the events of this tick: a step from 1 to 2 starts the wait over.
    long arrowEvents;
    bool buttonsHeld;
    colour::ColorValue read;
};

struct LostCase {
    std::string name;
    std::vector<TickIn> ticks;
    // The tick that drops (its index) and with what; none for a drag that goes on.
    std::optional<std::size_t> dropsAt;
    // Compared only when a verdict comes, so cases without a drop leave it at 0.
    colour::ColorValue dropped = 0;
};

// In the second case the buttons are first found up at 10, so the wait runs from there: 10 + kWait
// - 1 gives nothing, 10 + kWait drops, with the colour read at 10. The fixed times need a long
// enough wait: were kWait 120 or less, the third case would drop at index 1.
const LostCase kCases[] = {
    {"buttons_held_never_drop",
     {{0, 1, true, kAtRelease}, {kWait + 50, 1, true, kAtRelease}, {4 * kWait, 1, true, kLater}},
     std::nullopt},
    {"no_button_for_the_wait_drops_the_first_colour",
     {{0, 1, true, kLater},
      {10, 1, false, kAtRelease},
      {100, 1, false, kLater},
      {10 + kWait - 1, 1, false, kLater},
      {10 + kWait, 1, false, kLater}},
     4,
     kAtRelease},
    {"unreadable_at_the_release_drops_nothing_read",
     {{0, 1, false, kUnread}, {120, 1, false, kLater}, {kWait, 1, false, kLater}},
     2,
     kUnread},
    {"a_button_held_again_starts_the_wait_over",
     {{0, 1, false, kLater},
      {200, 1, true, kLater},
      {300, 1, false, kAtRelease},
      {300 + kWait - 50, 1, false, kLater},
      {300 + kWait, 1, false, kLater}},
     4,
     kAtRelease},
    {"a_press_or_release_meanwhile_starts_the_wait_over",
     {{0, 1, false, kLater},
      {200, 2, false, kAtRelease},
      {300, 2, false, kLater},
      {200 + kWait - 1, 2, false, kLater},
      {200 + kWait, 2, false, kLater}},
     4,
     kAtRelease},
    {"late_release_within_the_wait_never_drops",
     {{0, 1, false, kAtRelease},
      {100, 1, false, kAtRelease},
      {kWait - 1, 1, false, kAtRelease},
      {kWait + 10, 2, false, kLater},
      {kWait + 150, 2, true, kLater}},
     std::nullopt},
};

class LostReleaseRule : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostReleaseRule, DropsOnceAfterTheWaitWithTheColourWhereTheButtonWentUp) {
    const LostCase& c = GetParam();
    LostRelease rule;
    // The clock's epoch. Times are passed in by hand, so the test never sleeps.
    const LostRelease::Clock::time_point start{};
    std::optional<std::size_t> dropped;
    for (std::size_t i = 0; i < c.ticks.size(); ++i) {
        const TickIn& tick = c.ticks[i];
        const auto verdict = rule.Tick(tick.arrowEvents, tick.buttonsHeld,
                                       start + milliseconds(tick.atMs), tick.read);
        if (verdict) {
            ASSERT_FALSE(dropped) << "dropped twice, again at tick " << i;
            dropped = i;
            EXPECT_EQ(*verdict, c.dropped);
        }
    }
    // Comparing the optionals catches a drop at the wrong tick, a missing one and an unexpected
    // one alike.
    EXPECT_EQ(dropped, c.dropsAt);
}

INSTANTIATE_TEST_SUITE_P(Ticks, LostReleaseRule, ::testing::ValuesIn(kCases),
                         testsupport::CaseName<LostCase>);

TEST(LostReleaseRule, ResetForgetsAWaitUnderWay) {
    LostRelease rule;
    const LostRelease::Clock::time_point start{};
    EXPECT_FALSE(rule.Tick(1, false, start, kAtRelease));
    rule.Reset();
    // With the first wait forgotten, this tick starts a new one at 300 and its kLater is the
    // colour kept.
    EXPECT_FALSE(rule.Tick(1, false, start + milliseconds(300), kLater));
    // A wait that outlived Reset would give kAtRelease, and so would taking the colour of this
    // last tick.
    EXPECT_EQ(rule.Tick(1, false, start + milliseconds(300) + LostRelease::kWait, kAtRelease),
              kLater);
}

}  // namespace
