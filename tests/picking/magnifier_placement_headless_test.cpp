// Where the magnifier goes, and what part of the area around a point a read
// can take: plain geometry, no window.
#include "picking/magnifier_placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace {

using picking::MagnifierSize;
using picking::PlaceMagnifier;
using picking::PointerImage;
using platform::ScreenPoint;
using platform::ScreenRect;
using testsupport::PrintTo;

// Width, height, then the hot spot's x and y. With the tip at (640, 512) the picture starts at
// (625, 505) and covers x up to 656.
constexpr PointerImage kArrow{32, 32, 15, 7};
constexpr PointerImage kArrowAtScale2{64, 64, 30, 14};  // as the arrow box makes it
constexpr MagnifierSize kSide{8, 1, 0};                 // 11 cells of 8 and a frame of 1: 90 x 90
// 11 cells of 16 and a frame of 2 on each side: 11 * 16 + 2 * 2 = 180.
constexpr MagnifierSize kSideAtScale2{16, 2, 0};
constexpr MagnifierSize kWithText{8, 1, 17};  // 90 x 107, a line of text under the cells
// Our window with no window manager, at scale 1 and 2.
constexpr ScreenRect kWindow{141, 113, 197, 194};
// Each number is twice its counterpart in kWindow, so the expected places at the two scales can be
// checked against each other.
constexpr ScreenRect kWindowAtScale2{282, 226, 394, 388};

// Right and bottom edges are exclusive: a tip at x = 1279 is on this monitor, one at 1280 is on
// none.
const std::vector<ScreenRect> kOneMonitor{{0, 0, 1280, 1024}};
// The seam is at x = 1280: 1279 is the last column of the left monitor and 1280 the first of the
// right one.
const std::vector<ScreenRect> kTwoMonitors{{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}};
// The right monitor is 224 rows shorter, so from x = 1280 on, the rows 800 to 1023 belong to no
// monitor.
const std::vector<ScreenRect> kUnevenMonitors{{0, 0, 1280, 1024}, {1280, 0, 1280, 800}};
const std::vector<ScreenRect> kOneMonitorAtScale2{{0, 0, 2560, 2048}};

struct PlaceCase {
    std::string name;
    const std::vector<ScreenRect>* monitors;
    PointerImage pointer;
    MagnifierSize size;
    ScreenPoint tip;
    std::optional<ScreenRect> place;
    std::optional<ScreenRect> current = std::nullopt;  // where it is before the move
    ScreenRect window = {};
    std::optional<ScreenPoint> cameFrom = std::nullopt;  // where the pointer jumped from
};

// Right of the arrow and level with the tip; to the left near the right edge;
// slid up or down to stay on the monitor.
// clang-format off
const PlaceCase kPlaceCases[] = {
    {"Middle", &kOneMonitor, kArrow, kSide, {640, 512}, ScreenRect{665, 467, 90, 90}},
    {"LeftEdge", &kOneMonitor, kArrow, kSide, {0, 512}, ScreenRect{25, 467, 90, 90}},
    {"RightEdgeTurnsLeft", &kOneMonitor, kArrow, kSide, {1279, 512}, ScreenRect{1166, 467, 90, 90}},
    {"LastPlaceOnTheRight", &kOneMonitor, kArrow, kSide, {1165, 512}, ScreenRect{1190, 467, 90, 90}},
    {"FirstPlaceOnTheLeft", &kOneMonitor, kArrow, kSide, {1166, 512}, ScreenRect{1053, 467, 90, 90}},
    {"TopEdge", &kOneMonitor, kArrow, kSide, {640, 0}, ScreenRect{665, 0, 90, 90}},
    {"BottomEdge", &kOneMonitor, kArrow, kSide, {640, 1023}, ScreenRect{665, 934, 90, 90}},
    {"TopLeftCorner", &kOneMonitor, kArrow, kSide, {0, 0}, ScreenRect{25, 0, 90, 90}},
    {"TopRightCorner", &kOneMonitor, kArrow, kSide, {1279, 0}, ScreenRect{1166, 0, 90, 90}},
    {"BottomLeftCorner", &kOneMonitor, kArrow, kSide, {0, 1023}, ScreenRect{25, 934, 90, 90}},
    {"BottomRightCorner", &kOneMonitor, kArrow, kSide, {1279, 1023}, ScreenRect{1166, 934, 90, 90}},
    {"OffEveryMonitor", &kOneMonitor, kArrow, kSide, {1280, 512}, std::nullopt},
    {"LeftMonitorNearTheSeamStaysOnIt", &kTwoMonitors, kArrow, kSide, {1275, 512}, ScreenRect{1162, 467, 90, 90}},
    {"RightMonitorAtTheSeam", &kTwoMonitors, kArrow, kSide, {1280, 512}, ScreenRect{1305, 467, 90, 90}},
    {"RightMonitorFarCorner", &kTwoMonitors, kArrow, kSide, {2559, 1023}, ScreenRect{2446, 934, 90, 90}},
    {"ShorterMonitorBottom", &kUnevenMonitors, kArrow, kSide, {2000, 799}, ScreenRect{2025, 710, 90, 90}},
    {"BelowTheShorterMonitor", &kUnevenMonitors, kArrow, kSide, {2000, 900}, std::nullopt},
    {"Scale2Middle", &kOneMonitorAtScale2, kArrowAtScale2, kSideAtScale2, {1280, 1024}, ScreenRect{1330, 934, 180, 180}},
    {"Scale2BottomRightCorner", &kOneMonitorAtScale2, kArrowAtScale2, kSideAtScale2, {2559, 2047}, ScreenRect{2333, 1868, 180, 180}},
    {"Scale2TopLeftCorner", &kOneMonitorAtScale2, kArrowAtScale2, kSideAtScale2, {0, 0}, ScreenRect{50, 0, 180, 180}},
    // From its place beside (640, 512): it trails a small move and keeps its gap.
    {"SmallMoveAwayKeepsItsPlace", &kOneMonitor, kArrow, kSide, {637, 514}, ScreenRect{665, 467, 90, 90}, ScreenRect{665, 467, 90, 90}},
    {"MoveTowardsItPushesIt", &kOneMonitor, kArrow, kSide, {643, 512}, ScreenRect{668, 467, 90, 90}, ScreenRect{665, 467, 90, 90}},
    {"FarMoveBringsItBack", &kOneMonitor, kArrow, kSide, {540, 512}, ScreenRect{565, 467, 90, 90}, ScreenRect{665, 467, 90, 90}},
    {"OnTheOtherMonitorItFollows", &kTwoMonitors, kArrow, kSide, {1200, 512}, ScreenRect{1087, 467, 90, 90}, ScreenRect{1290, 467, 90, 90}},
    // The text's band makes it taller; its cells stay level with the tip.
    {"TextMiddle", &kOneMonitor, kArrow, kWithText, {640, 512}, ScreenRect{665, 467, 90, 107}},
    {"TextBottomEdge", &kOneMonitor, kArrow, kWithText, {640, 1023}, ScreenRect{665, 917, 90, 107}},
    {"TextRightEdgeTurnsLeft", &kOneMonitor, kArrow, kWithText, {1279, 512}, ScreenRect{1166, 467, 90, 107}},
    // Our window is kept clear: right of the pointer would cover it, so the
    // magnifier goes past it along the pointer's side, or below the pointer.
    {"LeftOfTheWindowGoesAboveItsTop", &kOneMonitor, kArrow, kSide, {100, 200}, ScreenRect{125, 23, 90, 90}, std::nullopt, kWindow},
    {"LeftOfTheWindowWithText", &kOneMonitor, kArrow, kWithText, {100, 200}, ScreenRect{125, 6, 90, 107}, std::nullopt, kWindow},
    {"LeftOfTheWindowNearItsTop", &kOneMonitor, kArrow, kSide, {100, 100}, ScreenRect{125, 23, 90, 90}, std::nullopt, kWindow},
    {"BelowLeftOfTheWindowGoesUnderThePointer", &kOneMonitor, kArrow, kSide, {30, 320}, ScreenRect{0, 353, 90, 90}, std::nullopt, kWindow},
    {"AboveTheWindowStaysBeside", &kOneMonitor, kArrow, kSide, {200, 50}, ScreenRect{225, 5, 90, 90}, std::nullopt, kWindow},
    {"RightOfTheWindowStaysBeside", &kOneMonitor, kArrow, kSide, {345, 200}, ScreenRect{370, 155, 90, 90}, std::nullopt, kWindow},
    {"CurrentPlaceOverTheWindowIsLeft", &kOneMonitor, kArrow, kSide, {100, 200}, ScreenRect{125, 23, 90, 90}, ScreenRect{125, 155, 90, 90}, kWindow},
    {"Scale2LeftOfTheWindow", &kOneMonitorAtScale2, kArrowAtScale2, kSideAtScale2, {200, 400}, ScreenRect{250, 46, 180, 180}, std::nullopt, kWindowAtScale2},
    // After a jump it goes across the jump's line, clear of where the pointer came from.
    {"JumpFromTheRightGoesBelow", &kOneMonitor, kArrow, kSide, {640, 512}, ScreenRect{595, 545, 90, 90}, ScreenRect{765, 467, 90, 90}, {}, ScreenPoint{740, 512}},
    {"JumpFromTheLeftGoesBelow", &kOneMonitor, kArrow, kSide, {640, 512}, ScreenRect{595, 545, 90, 90}, ScreenRect{565, 467, 90, 90}, {}, ScreenPoint{540, 512}},
    {"JumpFromItsOwnPlaceLeavesIt", &kOneMonitor, kArrow, kSide, {640, 512}, ScreenRect{595, 545, 90, 90}, ScreenRect{665, 467, 90, 90}, {}, ScreenPoint{700, 512}},
    {"JumpUpStaysRight", &kOneMonitor, kArrow, kSide, {640, 512}, ScreenRect{665, 467, 90, 90}, ScreenRect{665, 567, 90, 90}, {}, ScreenPoint{640, 612}},
    {"JumpFromBelowLeftGoesAbove", &kOneMonitor, kArrow, kSide, {640, 512}, ScreenRect{595, 407, 90, 90}, std::nullopt, {}, ScreenPoint{590, 560}},
    {"SidewaysJumpAtTheBottomEdgeGoesAbove", &kOneMonitor, kArrow, kSide, {640, 1000}, ScreenRect{595, 895, 90, 90}, std::nullopt, {}, ScreenPoint{540, 1000}},
    {"NowhereElseItCoversTheWayBack", &kOneMonitor, kArrow, kSide, {1279, 1023}, ScreenRect{1166, 934, 90, 90}, std::nullopt, {}, ScreenPoint{1200, 980}},
};
// clang-format on

class PlacementTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlacementTest, Place) {
    const PlaceCase& c = GetParam();
    const auto place =
        PlaceMagnifier(c.tip, c.pointer, c.size, *c.monitors, c.window, c.current, c.cameFrom);
    ASSERT_EQ(place.has_value(), c.place.has_value());
    if (place) {
        EXPECT_EQ(place->x, c.place->x);
        EXPECT_EQ(place->y, c.place->y);
        EXPECT_EQ(place->width, c.place->width);
        EXPECT_EQ(place->height, c.place->height);
    }
}

// gtest needs the generated names to be unique within the suite and made of letters, digits and
// underscores; keep to that when adding a row.
INSTANTIATE_TEST_SUITE_P(Table, PlacementTest, ::testing::ValuesIn(kPlaceCases),
                         testsupport::CaseName<PlaceCase>);

// Wherever the pointer is, the magnifier is wholly on the pointer's monitor and
// clear of the arrow, of the pixels around its tip and of our window.
TEST(Placement, NeverCoversTheArrowTheAreaOrOurWindowAndStaysOnThePointersMonitor) {
    struct Layout {
        const std::vector<ScreenRect>* monitors;
        PointerImage pointer;
        MagnifierSize size;
        ScreenRect window;
    };
    // Both scales run once without a window and once with a window and a text band. The band
    // doubles with the scale, 17 to 34, which makes the last magnifier 180 x 214.
    for (const Layout& layout : {Layout{&kTwoMonitors, kArrow, kSide, {}},
                                 Layout{&kTwoMonitors, kArrow, kWithText, kWindow},
                                 Layout{&kOneMonitorAtScale2, kArrowAtScale2, kSideAtScale2, {}},
                                 Layout{&kOneMonitorAtScale2, kArrowAtScale2,
                                        MagnifierSize{16, 2, 34}, kWindowAtScale2}}) {
        for (const ScreenRect& monitor : *layout.monitors) {
            // Steps of 7 and 5 keep the run short: a 1280 x 1024 monitor takes 147 rows of 256
            // points. The last column tried is 1275 and the last row 1022, so the outermost pixels
            // are left to the table above.
            for (int y = monitor.y; y < monitor.Bottom(); y += 7) {
                for (int x = monitor.x; x < monitor.Right(); x += 5) {
                    const ScreenPoint tip{x, y};
                    // No current place is passed, so each point is placed afresh and trailing is
                    // covered by the table alone.
                    const auto place = PlaceMagnifier(tip, layout.pointer, layout.size,
                                                      *layout.monitors, layout.window);
                    // A tip over the window may get no place at all, so the checks further down,
                    // which need one, are skipped for it.
                    if (layout.window.Contains(tip)) {
                        // Over our window it is hidden; wherever it goes, not on the window.
                        ASSERT_TRUE(!place || !place->Intersects(layout.window)) << x << "," << y;
                        continue;
                    }
                    // Must come before the checks below, which dereference the place.
                    ASSERT_TRUE(place) << x << "," << y;
                    // The arrow's picture starts up and left of the tip by its hot spot, so the
                    // whole rectangle has to be rebuilt from the tip.
                    const ScreenRect arrow{x - layout.pointer.hotX, y - layout.pointer.hotY,
                                           layout.pointer.width, layout.pointer.height};
                    // The tip was taken from this monitor, so a magnifier that crosses the seam to
                    // the neighbour fails here.
                    ASSERT_TRUE(monitor.Contains(*place)) << x << "," << y;
                    ASSERT_FALSE(place->Intersects(arrow)) << x << "," << y;
                    // A screen read of these pixels would otherwise take in the magnifier itself.
                    ASSERT_FALSE(place->Intersects(platform::AreaAround(tip))) << x << "," << y;
                    ASSERT_FALSE(place->Intersects(layout.window)) << x << "," << y;
                    // The size must survive at the edges too: the magnifier is moved to fit and
                    // not cut.
                    ASSERT_EQ(place->width, layout.size.Side());
                    ASSERT_EQ(place->height, layout.size.Height());
                }
            }
        }
    }
}

// Over the window manager's title bar, outside our client area, the magnifier
// shows: wherever the frame is, a place clear of all of it is found.
TEST(Placement, OverATitleBarItFindsAPlaceClearOfTheFrame) {
    for (const int titleBar : {20, 37}) {
        for (int y = 0; y + 230 <= 1024; y += 31) {
            for (int x = 0; x + 199 <= 1280; x += 29) {
                const ScreenRect frame{x, y, 199, 194 + titleBar + 1};
                for (int tipY = y; tipY < y + titleBar; tipY += 3) {
                    for (int tipX = x; tipX < frame.Right(); tipX += 7) {
                        const auto place =
                            PlaceMagnifier({tipX, tipY}, kArrow, kWithText, kOneMonitor, frame);
                        ASSERT_TRUE(place) << tipX << "," << tipY << " in " << x << "," << y;
                        ASSERT_FALSE(place->Intersects(frame)) << tipX << "," << tipY;
                        ASSERT_TRUE(kOneMonitor[0].Contains(*place)) << tipX << "," << tipY;
                    }
                }
            }
        }
    }
}

// The centre is where the read is aimed; readable is what remains of the 11 x 11 square around it
// once cut to kScreen.
struct AreaCase {
    std::string name;
    ScreenPoint centre;
    ScreenRect readable;
};

constexpr ScreenRect kScreen{0, 0, 1280, 1024};

// The square reaches 5 pixels each way. Around x = 4 it spans -1 to 9, and the cut leaves 0 to 9,
// 10 wide. Around 1279 it spans 1274 to 1284 and keeps 6 columns. A centre just off the screen
// still reaches it: from -1 the columns 0 to 4 remain. With nothing left, all four numbers are 0.
const AreaCase kAreaCases[] = {
    {"Middle", {640, 512}, {635, 507, 11, 11}},
    {"FiveFromTheLeftEdge", {5, 512}, {0, 507, 11, 11}},
    {"FourFromTheLeftEdge", {4, 512}, {0, 507, 10, 11}},
    {"LeftEdge", {0, 512}, {0, 507, 6, 11}},
    {"RightEdge", {1279, 512}, {1274, 507, 6, 11}},
    {"TopEdge", {640, 0}, {635, 0, 11, 6}},
    {"BottomEdge", {640, 1023}, {635, 1018, 11, 6}},
    {"TopLeftCorner", {0, 0}, {0, 0, 6, 6}},
    {"BottomRightCorner", {1279, 1023}, {1274, 1018, 6, 6}},
    {"JustOffTheCorner", {-1, -1}, {0, 0, 5, 5}},
    {"FarOff", {2000, 512}, {0, 0, 0, 0}},
};

class ReadableAreaTest : public ::testing::TestWithParam<AreaCase> {};

TEST_P(ReadableAreaTest, CutToTheScreen) {
    const AreaCase& c = GetParam();
    const ScreenRect got = platform::ReadableArea(c.centre, kScreen);
    // Position counts even for an empty result: a rectangle of no size at the screen's edge would
    // fail the FarOff case.
    EXPECT_EQ(got.x, c.readable.x);
    EXPECT_EQ(got.y, c.readable.y);
    EXPECT_EQ(got.width, c.readable.width);
    EXPECT_EQ(got.height, c.readable.height);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadableAreaTest, ::testing::ValuesIn(kAreaCases),
                         testsupport::CaseName<AreaCase>);

}  // namespace
