// Where our floating windows may still show in a frame: every place they had
// from a lag before the frame was asked for on, and the one they had then, each
// by itself (the pixels between two places showed neither); a place given up
// long before is forgotten.
#include "platform/own_window_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/case_name.h"

namespace {

using testsupport::PrintTo;

using platform::OwnWindowHistory;
using platform::ScreenPoint;
using platform::ScreenRect;
using Places = std::vector<ScreenRect>;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kLag = 100 * kMs;

const ScreenRect kLeft{10, 10, 20, 20};
const ScreenRect kRight{100, 10, 20, 20};
const ScreenRect kBelow{10, 200, 20, 20};
const ScreenRect kBelowRight{100, 200, 20, 20};  // with kRight, clear of kLeft
const ScreenRect kNowhere{};

struct HistoryCase {
    std::string name;
    std::vector<std::pair<std::int64_t, ScreenRect>> told;  // in time order
    std::int64_t since;
    Places wanted;
    // Points that no place given covers: a frame's pixels there are the screen's.
    std::vector<ScreenPoint> between = {};
};

class OwnWindowHistoryTest : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(OwnWindowHistoryTest, HoldsEveryPlaceFromThenOn) {
    const HistoryCase& c = GetParam();
    OwnWindowHistory history(kLag);
    for (const auto& [at, place] : c.told) {
        history.Tell(at, place);
    }
    const Places places = history.Since(c.since);
    EXPECT_EQ(places, c.wanted);
    for (const ScreenPoint point : c.between) {
        EXPECT_FALSE(std::ranges::any_of(
            places, [&](const ScreenRect& place) { return place.Contains(point); }))
            << "(" << point.x << ", " << point.y << ") is left out";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Histories, OwnWindowHistoryTest,
    ::testing::Values(
        HistoryCase{"never_told", {}, 0, {}},
        HistoryCase{"never_shown", {{0, kNowhere}, {50 * kMs, kNowhere}}, 0, {}},
        HistoryCase{"one_place", {{0, kLeft}}, 50 * kMs, {kLeft}},
        // The place they had at `since` counts, though it was told earlier.
        HistoryCase{
            "moved_after_then", {{0, kLeft}, {80 * kMs, kRight}}, 50 * kMs, Places{kLeft, kRight}},
        // Moved away before `since`: the old place no longer shows.
        HistoryCase{"moved_before_then", {{0, kLeft}, {40 * kMs, kRight}}, 50 * kMs, {kRight}},
        // Hidden before `since`: nothing shows.
        HistoryCase{"hidden_before_then", {{0, kLeft}, {40 * kMs, kNowhere}}, 50 * kMs, {}},
        // Hidden after `since`: its place until then shows.
        HistoryCase{"hidden_after_then", {{0, kLeft}, {80 * kMs, kNowhere}}, 50 * kMs, {kLeft}},
        // Shown again at another place: both, not the gap between them as nothing.
        HistoryCase{"hidden_and_shown_elsewhere",
                    {{0, kLeft}, {60 * kMs, kNowhere}, {70 * kMs, kBelow}},
                    50 * kMs,
                    Places{kLeft, kBelow}},
        // A jump across the screen, as the magnifier makes when the pointer
        // jumps: the pixels between the two places (where the pointer now is)
        // showed neither.
        HistoryCase{"jumped",
                    {{0, kLeft}, {80 * kMs, kBelowRight}},
                    50 * kMs,
                    Places{kLeft, kBelowRight},
                    {{60, 100}, {100, 30}, {20, 210}}},
        // Back to where they were: that place once.
        HistoryCase{"back_again",
                    {{0, kLeft}, {60 * kMs, kRight}, {70 * kMs, kLeft}},
                    50 * kMs,
                    Places{kLeft, kRight},
                    {{60, 20}}},
        // The same place told again is no change: it holds from when it was first told.
        HistoryCase{"told_again",
                    {{0, kLeft}, {30 * kMs, kLeft}, {40 * kMs, kRight}, {60 * kMs, kRight}},
                    35 * kMs,
                    Places{kLeft, kRight}},
        // A place given up more than the lag before the latest tell is
        // forgotten, however far back `since` asks.
        HistoryCase{"forgotten_after_the_lag",
                    {{0, kLeft}, {200 * kMs, kRight}, {400 * kMs, kBelowRight}},
                    0,
                    Places{kRight, kBelowRight}},
        // Given up within the lag: still there.
        HistoryCase{"kept_within_the_lag",
                    {{0, kLeft}, {200 * kMs, kRight}, {250 * kMs, kBelowRight}},
                    0,
                    Places{kLeft, kRight, kBelowRight}}),
    testsupport::CaseName<HistoryCase>);

// A frame that waits long while the magnifier moves on every tick keeps a short
// list: past its length the newest place grows to hold the rest, and every
// place told stays left out.
TEST(OwnWindowPlaces, StayFewAndCoverEveryPlace) {
    Places places;
    Places told;
    for (int i = 0; i < 40; ++i) {
        told.push_back({10 * i, 5 * i, 20, 20});
        platform::AddPlace(places, told.back());
        platform::AddPlace(places, told.back());  // the same again adds nothing
    }
    platform::AddPlace(places, {});
    EXPECT_EQ(places.size(), platform::kMaxOwnPlaces);
    EXPECT_EQ(places.front(), told.front());
    for (const ScreenRect& place : told) {
        EXPECT_TRUE(std::ranges::any_of(places, [&](const ScreenRect& kept) {
            return kept.Contains(place);
        })) << place.x;
    }
}

}  // namespace
