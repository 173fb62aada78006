// The composited screen's choice between our own pixel, as X keeps it, and the
// composited one, as the desktop's route shows it: X and the route both held in
// memory, so every case runs without a display.
#include "platform/composited/composited_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace {

using colour::ColorValue;
using colour::Compose;
using platform::CapturedSample;
using platform::CursorPos;
using platform::kInvalidPixel;
using platform::ReadKind;
using platform::ScreenPoint;
using platform::ScreenRect;
using Status = CapturedSample::Status;

// Our main window, and another X program's window over a corner of it.
constexpr ScreenRect kOurWindow{100, 100, 200, 150};
constexpr ScreenRect kOtherWindow{250, 200, 40, 40};
// How far around our window X is asked for our pixel.
constexpr int kMargin = 8;
constexpr ColorValue kOurs = Compose(0x33, 0x66, 0x99);
constexpr ColorValue kOther = Compose(200, 10, 10);
constexpr ColorValue kDesktop = Compose(10, 200, 30);
// Our pixel as a fractional scale filters it, just within the tolerance, and
// something else just beyond it in one channel.
constexpr int kTolerance = platform::CompositedScreen::kBlurTolerance;
constexpr ColorValue kBlurred = Compose(0x33 + kTolerance, 0x66 - kTolerance, 0x99);
constexpr ColorValue kRedBeyond = Compose(0x33 + kTolerance + 1, 0x66, 0x99);
constexpr ColorValue kBlueBeyond = Compose(0x33, 0x66, 0x99 - kTolerance - 1);

constexpr ScreenPoint kOnOurs{150, 120};
constexpr ScreenPoint kBesideOurs{100 - kMargin / 2, 120};  // near, but not on it
constexpr ScreenPoint kOnOther{260, 210};
constexpr ScreenPoint kAway{500, 400};

constexpr ScreenRect kArrowShape{-1, -1, 12, 20};

// X as XWayland shows it to us.
class FakeX final : public platform::XWaylandSide {
public:
    CursorPos GetCursorPos() override { return pointer; }
    bool MayBeOurs(ScreenPoint at) const override {
        return ScreenRect{kOurWindow.x - kMargin, kOurWindow.y - kMargin,
                          kOurWindow.width + 2 * kMargin, kOurWindow.height + 2 * kMargin}
            .Contains(at);
    }
    ColorValue ReadOwnPixel(ScreenPoint at) override {
        ++asked;
        return kOurWindow.Contains(at) ? kOurs : kInvalidPixel;
    }
    std::optional<ColorValue> ReadOtherWindowOnTop(ScreenPoint at) override {
        ++asked;
        return kOtherWindow.Contains(at) ? std::optional(kOther) : std::nullopt;
    }
    std::optional<ScreenRect> CursorShape() const override { return cursor; }

    CursorPos pointer{kOnOurs, true};
    std::optional<ScreenRect> cursor = kArrowShape;  // the cursor X shows
    int asked = 0;                                   // questions about pixels
};

// A route that shows one colour everywhere, or a status instead.
class FakeCapture final : public platform::DesktopCapture {
public:
    bool Available() const override { return available; }
    bool Connected() const override { return available && connected; }
    void BeginDrag(ScreenPoint pointer) override {
        dragging = true;
        begunAt = pointer;
    }
    void EndDrag() override { dragging = false; }
    bool Dragging() const override { return dragging; }
    CapturedSample Read(ScreenPoint pointer) override {
        asked.push_back("Read");
        return placeKnown ? Shown(pointer) : CapturedSample{Status::Unplaced};
    }
    CapturedSample Peek(ScreenPoint at) const override {
        asked.push_back("Peek");
        return Shown(at);
    }
    bool WaitForDesktop(int) override {
        if (!connected || !frameComes) {
            connected = false;  // nothing will come
            return false;
        }
        freshTaken = true;  // taken in by the next Read
        colour = frameShows;
        return true;
    }
    void AskFreshFrame(ScreenPoint pointer) override {
        asked.push_back("AskFreshFrame");
        freshAskedAt = pointer;
        freshTaken = false;
    }
    bool FreshFrameTaken() const override { return freshTaken; }
    void OwnWindowsAt(const ScreenRect& place) override { ownWindows.push_back(place); }
    bool PointerPlaceKnown(ScreenPoint) const override { return placeKnown; }
    void TellCursorShape(CursorShape told) override { shape = std::move(told); }

    bool available = true;
    bool dragging = true;
    bool placeKnown = true;
    bool connected = true;
    // Whether waiting brings the frame asked for at the drop, and what it shows.
    bool frameComes = true;
    ColorValue frameShows = kDesktop;
    bool freshTaken = true;
    std::optional<ScreenPoint> freshAskedAt;
    Status status = Status::Read;
    ColorValue colour = kDesktop;
    std::optional<ScreenPoint> begunAt;
    mutable std::vector<std::string> asked;
    std::vector<ScreenRect> ownWindows;
    CursorShape shape;

private:
    CapturedSample Shown(ScreenPoint at) const {
        CapturedSample sample{status, kInvalidPixel, platform::PixelArea::Unread(at)};
        if (status == Status::Read) {
            sample.colour = colourAt ? colourAt(at) : colour;
            sample.area.pixels.fill(sample.colour);
        }
        return sample;
    }

public:
    // Where set, the colour shown at each point instead of `colour`.
    std::function<ColorValue(ScreenPoint)> colourAt;
};

class CompositedScreenTest : public ::testing::Test {
protected:
    CompositedScreenTest() {
        auto madeX = std::make_unique<FakeX>();
        auto madeCapture = std::make_unique<FakeCapture>();
        x = madeX.get();
        capture = madeCapture.get();
        screen.emplace(std::move(madeX), std::move(madeCapture));
    }

    FakeX* x = nullptr;              // owned by the screen
    FakeCapture* capture = nullptr;  // likewise
    std::optional<platform::CompositedScreen> screen;
};

struct ReadCase {
    const char* name;
    // The desktop.
    ColorValue composited = kOurs;
    Status status = Status::Read;
    bool routeUp = true;
    bool placeKnown = true;
    bool captureDragging = true;
    // The read.
    ScreenPoint at = kOnOurs;
    ReadKind kind = ReadKind::Drag;
    bool wantArea = true;
    // What it gives: the colour, the area's centre (none: no area), what the
    // route was asked ("": nothing), and whether X was asked for a pixel.
    ColorValue colour = kOurs;
    std::optional<ColorValue> areaCentre = kOurs;
    const char* routeAsked = "Read";
    bool xAsked = true;
};
using testsupport::PrintTo;

class Reads : public CompositedScreenTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Reads, TakeOurPixelOrWhatTheDesktopShows) {
    const ReadCase& c = GetParam();
    capture->available = c.routeUp;
    capture->placeKnown = c.placeKnown;
    capture->dragging = c.captureDragging;
    capture->status = c.status;
    capture->colour = c.composited;

    const platform::Sample sample = screen->GetDC().Read(c.at, c.kind, c.wantArea);

    EXPECT_EQ(sample.colour, c.colour);
    ASSERT_EQ(sample.area.has_value(), c.areaCentre.has_value());
    if (sample.area) {
        EXPECT_EQ(sample.area->centre, c.at);
        EXPECT_EQ(sample.area->At(0, 0), *c.areaCentre);
        // Around it, what the user sees.
        EXPECT_EQ(sample.area->At(1, 0), c.composited);
        EXPECT_EQ(sample.area->At(-5, 5), c.composited);
    }
    const std::vector<std::string> asked =
        *c.routeAsked == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.routeAsked};
    EXPECT_EQ(capture->asked, asked);
    EXPECT_EQ(x->asked > 0, c.xAsked);
    // A read tells the route nothing of our own windows: the aids do.
    EXPECT_TRUE(capture->ownWindows.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Composited, Reads,
    ::testing::Values(
        // Over our own window.
        ReadCase{.name = "ours_shown_so_with_the_area_the_user_sees"},
        ReadCase{.name = "ours_blurred_by_the_scale_is_still_ours", .composited = kBlurred},
        ReadCase{.name = "ours_covered_takes_what_shows",
                 .composited = kRedBeyond,
                 .colour = kRedBeyond,
                 .areaCentre = kRedBeyond},
        ReadCase{.name = "ours_covered_in_blue_alone_takes_what_shows",
                 .composited = kBlueBeyond,
                 .colour = kBlueBeyond,
                 .areaCentre = kBlueBeyond},
        ReadCase{.name = "ours_not_captured_yet_is_ours_alone",
                 .status = Status::NotCaptured,
                 .areaCentre = std::nullopt},
        ReadCase{.name = "ours_with_no_area_asked_gives_none",
                 .wantArea = false,
                 .areaCentre = std::nullopt},
        // Another X program's window over ours.
        ReadCase{.name = "other_x_window_over_ours_where_it_shows",
                 .composited = kOther,
                 .at = kOnOther,
                 .colour = kOther,
                 .areaCentre = kOther},
        // Come while the cursor rested there: no frame shows it under the cursor yet.
        ReadCase{.name = "other_x_window_over_ours_composited_as_ours_takes_its_pixel",
                 .composited = kOurs,
                 .at = kOnOther,
                 .colour = kOther,
                 .areaCentre = kOther},
        ReadCase{.name = "other_x_window_over_ours_covered_takes_what_shows",
                 .composited = kDesktop,
                 .at = kOnOther,
                 .colour = kDesktop,
                 .areaCentre = kDesktop},
        // Elsewhere.
        ReadCase{.name = "beside_ours_takes_the_composited_pixel",
                 .composited = kDesktop,
                 .at = kBesideOurs,
                 .colour = kDesktop,
                 .areaCentre = kDesktop},
        ReadCase{.name = "away_from_ours_does_not_ask_x",
                 .composited = kDesktop,
                 .at = kAway,
                 .colour = kDesktop,
                 .areaCentre = kDesktop,
                 .xAsked = false},
        ReadCase{.name = "away_not_captured_yet_reads_nothing",
                 .composited = kDesktop,
                 .status = Status::NotCaptured,
                 .at = kAway,
                 .colour = kInvalidPixel,
                 .areaCentre = std::nullopt,
                 .xAsked = false},
        ReadCase{.name = "away_off_the_outputs_reads_nothing",
                 .composited = kDesktop,
                 .status = Status::OffOutputs,
                 .at = kAway,
                 .colour = kInvalidPixel,
                 .areaCentre = std::nullopt,
                 .xAsked = false},
        // Where X's position of the pointer fits more than one place.
        ReadCase{.name = "unplaced_in_a_drag_reads_nothing_not_even_ours",
                 .placeKnown = false,
                 .colour = kInvalidPixel,
                 .areaCentre = std::nullopt,
                 .routeAsked = "",
                 .xAsked = false},
        ReadCase{.name = "unplaced_under_the_pointer_outside_a_drag_reads_nothing",
                 .placeKnown = false,
                 .captureDragging = false,
                 .kind = ReadKind::Pointer,
                 .colour = kInvalidPixel,
                 .areaCentre = std::nullopt,
                 .routeAsked = "",
                 .xAsked = false},
        ReadCase{.name = "a_look_at_a_point_is_not_the_pointer_and_reads_ours",
                 .placeKnown = false,
                 .kind = ReadKind::Point,
                 .routeAsked = "Peek"},
        // Which reads lead the capture.
        ReadCase{.name = "a_look_at_a_point_in_a_drag_only_looks",
                 .kind = ReadKind::Point,
                 .routeAsked = "Peek"},
        ReadCase{.name = "a_read_under_the_pointer_outside_a_drag_only_looks",
                 .captureDragging = false,
                 .kind = ReadKind::Pointer,
                 .routeAsked = "Peek"},
        ReadCase{.name = "a_drags_read_once_the_capture_stopped_only_looks",
                 .captureDragging = false,
                 .routeAsked = "Peek"},
        // Where the route is not there: the own-window screen's reads.
        ReadCase{.name = "route_down_reads_ours_with_no_area",
                 .composited = kDesktop,
                 .routeUp = false,
                 .areaCentre = std::nullopt,
                 .routeAsked = ""},
        ReadCase{.name = "route_down_reads_ours_even_unplaced",
                 .composited = kDesktop,
                 .routeUp = false,
                 .placeKnown = false,
                 .areaCentre = std::nullopt,
                 .routeAsked = ""},
        ReadCase{.name = "route_down_away_from_ours_reads_nothing",
                 .composited = kDesktop,
                 .routeUp = false,
                 .at = kAway,
                 .colour = kInvalidPixel,
                 .areaCentre = std::nullopt,
                 .routeAsked = ""}),
    testsupport::CaseName<ReadCase>);

// A read is what its caller says, whatever an earlier pointer query found.
TEST_F(CompositedScreenTest, AReadIsWhatItsCallerSaysNotWhereThePointerWas) {
    x->pointer = {kAway, true};
    ASSERT_EQ(screen->GetCursorPos().at, kAway);
    (void)screen->GetDC().Read(kAway, ReadKind::Point, true);
    (void)screen->GetDC().Read(kOnOurs, ReadKind::Drag, true);
    EXPECT_EQ(capture->asked, (std::vector<std::string>{"Peek", "Read"}));
    // GetPixel looks at a point.
    capture->asked.clear();
    EXPECT_EQ(screen->GetDC().GetPixel(kAway), kDesktop);
    EXPECT_EQ(capture->asked, std::vector<std::string>{"Peek"});
}

// Where our overlay is reaches the route only when the screen is told it.
TEST_F(CompositedScreenTest, TheOverlaysPlaceGoesToTheRouteAsItIsTold) {
    const ScreenRect place{400, 300, 120, 140};
    screen->OverlayAt(place);
    (void)screen->GetDC().Read(kAway, ReadKind::Drag, true);
    screen->OverlayAt({});
    screen->EndDrag();
    screen->BeginDrag();
    EXPECT_EQ(capture->ownWindows, (std::vector<ScreenRect>{place, ScreenRect{}}));
}

struct RouteCase {
    const char* name;
    bool routeUp;
    bool placeKnown;
    bool readsArea;
    platform::Reach reach;
};

class Route : public CompositedScreenTest, public ::testing::WithParamInterface<RouteCase> {};

// What the screen can do follows the route, and X's say on the pointer's place.
TEST_P(Route, GivesTheScreensCapabilities) {
    const RouteCase& c = GetParam();
    capture->available = c.routeUp;
    capture->placeKnown = c.placeKnown;
    (void)screen->GetCursorPos();
    EXPECT_EQ(screen->CanReadArea(), c.readsArea);
    EXPECT_EQ(screen->CapturesAsynchronously(), c.readsArea);
    EXPECT_EQ(screen->Reaches(), c.reach);
}

INSTANTIATE_TEST_SUITE_P(
    Composited, Route,
    ::testing::Values(RouteCase{"up", true, true, true, platform::Reach::Everywhere},
                      RouteCase{"up_pointer_unplaced", true, false, true,
                                platform::Reach::OwnWindowsOnly},
                      RouteCase{"down", false, true, false, platform::Reach::OwnWindowsOnly}),
    testsupport::CaseName<RouteCase>);

// The drag begins at X's pointer, and the route learns the cursor's shape
// only while a button holds the drag, when the compositor draws X's cursor.
TEST_F(CompositedScreenTest, TheRouteLearnsXsPointerAndCursor) {
    x->pointer = {{120, 130}, true};
    screen->BeginDrag();
    EXPECT_EQ(capture->begunAt, (ScreenPoint{120, 130}));
    ASSERT_TRUE(capture->shape);
    (void)screen->GetCursorPos();
    EXPECT_EQ(capture->shape(), kArrowShape);
    x->pointer.buttonsHeld = false;
    (void)screen->GetCursorPos();
    EXPECT_EQ(capture->shape(), std::nullopt);
}

struct CoverCase {
    const char* name;
    // What the composited screen shows just above the cursor's drawn pixels
    // (the hot spot itself still shows our pixel, from before the cursor came).
    ColorValue aboveLeft;
    ColorValue aboveHotSpot;
    ColorValue aboveRight;
    ColorValue colour;  // what the drag's read under the cursor gives
};

class CoverUnderTheCursor : public CompositedScreenTest,
                            public ::testing::WithParamInterface<CoverCase> {};

// A window that came over ours while the cursor rested on it shows around the
// cursor, though no frame shows it under the cursor: the read there is not ours.
TEST_P(CoverUnderTheCursor, IsToldByWhatShowsJustAboveTheCursor) {
    const CoverCase& c = GetParam();
    x->pointer = {kOnOurs, true};
    (void)screen->GetCursorPos();
    const int above = kOnOurs.y + kArrowShape.y - 4;
    capture->colourAt = [&](ScreenPoint at) {
        if (at.y != above) {
            return kOurs;
        }
        return at.x < kOnOurs.x ? c.aboveLeft : at.x == kOnOurs.x ? c.aboveHotSpot : c.aboveRight;
    };
    EXPECT_EQ(screen->GetDC().Read(kOnOurs, ReadKind::Drag, false).colour, c.colour);
}

INSTANTIATE_TEST_SUITE_P(
    Composited, CoverUnderTheCursor,
    ::testing::Values(
        CoverCase{"nothing_came", kOurs, kOurs, kOurs, kOurs},
        CoverCase{"ours_blurred_by_the_scale", kBlurred, kBlurred, kBlurred, kOurs},
        CoverCase{"a_window_came_over_it_all", kOther, kOther, kOther, kInvalidPixel},
        CoverCase{"a_window_came_over_two_of_the_three", kOurs, kOther, kOther, kOurs},
        CoverCase{"a_window_came_over_two_ours_shows_first", kOther, kOther, kOurs, kOurs}),
    testsupport::CaseName<CoverCase>);

// At the drop the frames read so far may be a frame behind the screen: a
// window that came over ours just before the release shows in none of them.
// The drop's read waits for a frame copied after the release, and without one
// reads nothing (the desktop's picker answers), never our hidden pixel.
struct DropCase {
    const char* name;
    bool frameComes;
    ColorValue frameShows;
    ColorValue colour;  // what the drop's read gives
};

class Drops : public CompositedScreenTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drops, DecideFromAFrameCopiedAfterTheRelease) {
    const DropCase& c = GetParam();
    capture->colour = kOurs;  // every frame so far shows ours under the pointer
    capture->frameComes = c.frameComes;
    capture->frameShows = c.frameShows;
    x->pointer = {{kOnOurs.x, kOnOurs.y + 40}, true};
    screen->BeginDrag();
    x->pointer = {kOnOurs, false};  // let go, at rest where the drag was
    screen->WaitForPixel(kOnOurs);
    EXPECT_EQ(capture->freshAskedAt, kOnOurs);
    EXPECT_EQ(screen->GetDC().Read(kOnOurs, ReadKind::Drag, false).colour, c.colour);
    // Anywhere else the drop's wait changes nothing, and the next drag reads as before.
    EXPECT_EQ(screen->GetDC().GetPixel(kAway), capture->colour);
    screen->EndDrag();
    capture->connected = true;
    screen->BeginDrag();
    capture->colour = kOurs;
    EXPECT_EQ(screen->GetDC().Read(kOnOurs, ReadKind::Drag, false).colour, kOurs);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheRelease, Drops,
    ::testing::Values(DropCase{"nothing_came_over_ours", true, kOurs, kOurs},
                      DropCase{"a_window_came_over_ours", true, kOther, kOther},
                      DropCase{"no_frame_comes", false, kDesktop, kInvalidPixel}),
    testsupport::CaseName<DropCase>);

// The moment the button comes up X shows another cursor (the window's under the
// pointer, here one of a single pixel), while the frames still hold the drag's:
// what shows just above the drag's cursor still tells a window come over ours.
TEST_F(CompositedScreenTest, ACursorXShowsAtTheReleaseDoesNotShrinkTheDragsCursor) {
    (void)screen->GetCursorPos();
    capture->colourAt = [](ScreenPoint) { return kOurs; };
    ASSERT_EQ(screen->GetDC().Read(kOnOurs, ReadKind::Drag, false).colour, kOurs);
    const int aboveTheArrow = kOnOurs.y + kArrowShape.y - 4;
    capture->colourAt = [&](ScreenPoint at) { return at.y == aboveTheArrow ? kOther : kOurs; };
    x->cursor = ScreenRect{0, 0, 1, 1};
    EXPECT_EQ(screen->GetDC().Read(kOnOurs, ReadKind::Drag, false).colour, kInvalidPixel);
}

}  // namespace
