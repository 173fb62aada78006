// The Wayland screen on real headless sway layouts that XWayland and the
// capture see differently: the output turned and flipped in each of its eight
// ways, whose captures hold the buffer untransformed, and a second output left
// of the layout's origin, where X keeps the pointer on its root's left edge.
// Reads at the X pointer's position during a real drag are compared with the
// colours put there; after each drag the module holds no pixels. Where X
// cannot say which output the pointer is on, the program's screen reaches
// only our own windows, so that a drop there asks the desktop's picker.
//
//   wayland_layout_test NATIVE_WINDOW VIRTUAL_POINTER [gtest options]
//
// Run inside tests/wayland/run-with-sway with an output of 1024 x 768 logical
// pixels: 1024 x 768 at scale 1, 2048 x 1536 at 2, 1536 x 1152 at 1.5.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/composited/composited_screen.h"
#include "platform/wayland/output_image.h"
#include "platform/wayland/wayland_capture.h"
#include "platform/x11/connection.h"
#include "sway_desktop.h"

namespace {

using colour::ColorValue;
using colour::Compose;
using platform::CapturedSample;
using platform::kInvalidPixel;
using platform::ScreenPoint;
using platform::ScreenRect;
using platform::WaylandCapture;
using platform::wayland::PixelMemory;
using Status = CapturedSample::Status;

QString gNativeWindowTool;
QString gVirtualPointerTool;

const ColorValue kFresh = Compose(0x64, 0x32, 0xC8);
using wayland_test::Hex;
using wayland_test::kCursor;
using wayland_test::kDesktop;
using wayland_test::kNative;
using wayland_test::kPressGrey;
using wayland_test::kX11;

ScreenPoint Centre(const ScreenRect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// Everything lies inside 768 x 768 logical pixels, so it stays on the output
// whichever way it is turned (1024 x 768 or 768 x 1024), and nowhere near the
// layout's centre, so a turn or a flip moves it: a wrong one reads elsewhere.
const ScreenRect kPressWindow{20, 20, 60, 60};
const ScreenRect kNativeRect{300, 40, 100, 80};
const ScreenRect kX11Rect{480, 500, 100, 80};
const ScreenPoint kDesktopPoint{120, 700};

class Layouts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        capture_ = new WaylandCapture;
        ASSERT_TRUE(wayland_test::WaitFor([] { return capture_->Initialised(); }))
            << "the compositor never answered";
        ASSERT_TRUE(capture_->Available()) << "sway offers no screencopy";
        ASSERT_EQ(capture_->Outputs().size(), 1u);
        native_ = new wayland_test::NativeWindow(gNativeWindowTool, kNativeRect.width,
                                                 kNativeRect.height, kNative);
        ASSERT_TRUE(native_->Shown()) << "the native window did not show";
        x_ = new wayland_test::XSession;
        ASSERT_TRUE(x_->Connected()) << "no XWayland display";
        x_->Window(kPressWindow, kPressGrey, kCursor);
        x11Window_ = x_->Window(kX11Rect, kX11);
    }

    static void TearDownTestSuite() {
        pointer_.reset();
        delete x_;
        delete native_;
        delete capture_;
    }

    void TearDown() override {
        if (pointer_) {
            pointer_->Release();
        }
        capture_->EndDrag();
    }

    // The layout as the module sees it now: the outputs' bounding box.
    static ScreenRect Layout() {
        ScreenRect box;
        for (const auto& output : capture_->Outputs()) {
            box = box.Empty() ? output.logical : box.United(output.logical);
        }
        return box;
    }

    // A pointer whose absolute motion spans the layout as it is now; sway
    // maps it onto the layout's bounding box.
    static void NewPointer() {
        pointer_.reset();
        const ScreenRect box = Layout();
        pointer_ = std::make_unique<wayland_test::VirtualPointer>(gVirtualPointerTool, box.width,
                                                                  box.height);
    }
    static bool Move(ScreenPoint to) {
        const ScreenRect box = Layout();
        return pointer_->Move({to.x - box.x, to.y - box.y});
    }

    // Puts the windows where they belong and waits until the screen shows them.
    static bool PlaceWindows() {
        return wayland_test::WaitFor([] {
            return native_->MoveTo({kNativeRect.x, kNativeRect.y}) &&
                   wayland_test::Sway({"[class=\"drag-start\"]", "move", "absolute", "position",
                                       QString::number(kPressWindow.x),
                                       QString::number(kPressWindow.y)}) &&
                   wayland_test::GrimPixel(Centre(kPressWindow)) == kPressGrey &&
                   wayland_test::GrimPixel(Centre(kNativeRect)) == kNative &&
                   wayland_test::GrimPixel(Centre(kX11Rect)) == x11Colour_;
        });
    }

    // Moves the pointer to `to` and waits until X has it at `seen`, reading on
    // the way as the program's timer does during a drag.
    static bool MoveTo(ScreenPoint to, std::optional<ScreenPoint> seen = std::nullopt) {
        return wayland_test::WaitFor([&] {
            Move({to.x + 1, to.y});
            Move(to);
            const std::optional<ScreenPoint> at = x_->Pointer();
            if (at && capture_->Dragging()) {
                (void)capture_->Read(*at);
            }
            return at == seen.value_or(to);
        });
    }

    // Presses on our window, tells the module, and waits for the first image.
    static bool StartDrag() {
        if (!MoveTo(Centre(kPressWindow)) || !pointer_->Press()) {
            return false;
        }
        capture_->BeginDrag(*x_->Pointer());
        const long wanted = capture_->CapturesDone() + 1;
        return wayland_test::WaitFor([wanted] {
            (void)capture_->Read(*x_->Pointer());
            return capture_->CapturesDone() >= wanted;
        });
    }

    static bool EndDrag() {
        const bool released = pointer_->Release();
        capture_->EndDrag();
        return released;
    }

    static CapturedSample ReadUnderPointer() {
        return wayland_test::ReadUnderPointer(*capture_, *x_);
    }

    // The pointer comes to rest at `at` again after.
    static void LetCapturesComeBack(ScreenPoint at, long captures) {
        wayland_test::LetCapturesComeBack(*capture_, *x_, Move, at, captures);
        MoveTo(at);
    }

    static std::string State() { return wayland_test::CaptureState(*capture_); }

    static WaylandCapture* capture_;
    static wayland_test::NativeWindow* native_;
    static wayland_test::XSession* x_;
    static std::uint32_t x11Window_;
    static ColorValue x11Colour_;
    static std::unique_ptr<wayland_test::VirtualPointer> pointer_;
};

WaylandCapture* Layouts::capture_ = nullptr;
wayland_test::NativeWindow* Layouts::native_ = nullptr;
wayland_test::XSession* Layouts::x_ = nullptr;
std::uint32_t Layouts::x11Window_ = 0;
ColorValue Layouts::x11Colour_ = kX11;
std::unique_ptr<wayland_test::VirtualPointer> Layouts::pointer_;

struct Target {
    const char* what;
    ScreenPoint at;
    ColorValue colour;
};

// On each transform sway accepts (1.7 takes all eight by name), reads during a
// drag give the colour under the pointer: from the first whole capture, and
// from regions captured around the pointer, which land in the buffer where
// the turned region lies. The area around a read runs as the screen does.
TEST_F(Layouts, ReadsEveryTurnedAndFlippedOutput) {
    const char* transforms[] = {"normal",  "90",         "180",         "270",
                                "flipped", "flipped-90", "flipped-180", "flipped-270"};
    const Target targets[] = {
        {"native window", Centre(kNativeRect), kNative},
        {"native window's first pixel", {kNativeRect.x, kNativeRect.y}, kNative},
        {"native window's last pixel",
         {kNativeRect.Right() - 1, kNativeRect.Bottom() - 1},
         kNative},
        {"X11 window", Centre(kX11Rect), kX11},
        {"X11 window's first pixel", {kX11Rect.x, kX11Rect.y}, kX11},
        {"desktop", kDesktopPoint, kDesktop},
        {"desktop left of the native window", {kNativeRect.x - 1, kNativeRect.y + 10}, kDesktop},
    };
    const long mappings = PixelMemory::Live();
    int previous = capture_->Outputs().front().transform;
    std::set<int> seen;  // sway names the turn clockwise, wl_output counter-clockwise
    for (int transform = 0; transform < 8; ++transform) {
        SCOPED_TRACE(transforms[transform]);
        ASSERT_TRUE(
            wayland_test::Sway({"output", "HEADLESS-1", "transform", transforms[transform]}));
        ASSERT_TRUE(wayland_test::WaitFor([&] {
            return transform == 0 || capture_->Outputs().front().transform != previous;
        })) << State();
        previous = capture_->Outputs().front().transform;
        seen.insert(previous);
        NewPointer();
        x_->Repaint(x11Window_, x11Colour_ = kX11);
        ASSERT_TRUE(PlaceWindows()) << "the windows did not show where they belong";

        ASSERT_TRUE(StartDrag()) << State();
        EXPECT_GT(PixelMemory::Live(), mappings);
        for (const Target& target : targets) {
            SCOPED_TRACE(target.what);
            ASSERT_TRUE(MoveTo(target.at));
            const CapturedSample sample = ReadUnderPointer();
            ASSERT_EQ(sample.status, Status::Read) << State();
            EXPECT_EQ(Hex(sample.colour), Hex(target.colour));
        }
        // The native window's top left corner: the desktop above and left of
        // it on the screen, the window right of and below it (in physical
        // pixels, two of which leave the window at every scale tested).
        ASSERT_TRUE(MoveTo({kNativeRect.x, kNativeRect.y}));
        const CapturedSample corner = ReadUnderPointer();
        EXPECT_EQ(Hex(corner.area.At(1, 1)), Hex(kNative));
        EXPECT_EQ(Hex(corner.area.At(3, 0)), Hex(kNative));
        EXPECT_EQ(Hex(corner.area.At(-2, 3)), Hex(kDesktop));
        EXPECT_EQ(Hex(corner.area.At(2, -2)), Hex(kDesktop));

        // A new colour while the pointer rests beside the window, well away
        // from it: only regions bring it.
        const ScreenPoint beside{kX11Rect.x - WaylandCapture::kCursorReach - 16,
                                 Centre(kX11Rect).y};
        ASSERT_TRUE(MoveTo(beside));
        LetCapturesComeBack(beside, 1);
        x_->Repaint(x11Window_, x11Colour_ = kFresh);
        ASSERT_TRUE(wayland_test::WaitFor(
            [] { return wayland_test::GrimPixel(Centre(kX11Rect)) == kFresh; }));
        LetCapturesComeBack(beside, 2);
        ASSERT_TRUE(MoveTo(Centre(kX11Rect)));
        EXPECT_EQ(Hex(ReadUnderPointer().colour), Hex(kFresh)) << State();
        ASSERT_TRUE(EndDrag());
        // The drag's pixels and buffers went with it.
        EXPECT_EQ(PixelMemory::Live(), mappings);
    }
    EXPECT_EQ(seen.size(), 8u) << "not every wl_output transform was tried";
    ASSERT_TRUE(wayland_test::Sway({"output", "HEADLESS-1", "transform", "normal"}));
}

// HEADLESS-2 left of the origin. X's root starts at the origin, and X keeps
// the pointer on it: anywhere on HEADLESS-2 beside HEADLESS-1's rows, X says
// HEADLESS-1's left edge. There the read gives no colour, as the pixel X names
// may not be the one under the pointer; everywhere else it reads as before.
// sway 1.7 cannot unplug an output: this comes last.
TEST_F(Layouts, AnOutputLeftOfTheOriginIsNeverReadForTheEdgeXReports) {
    ASSERT_TRUE(wayland_test::Sway({"output", "HEADLESS-1", "transform", "normal"}));
    ASSERT_TRUE(wayland_test::Sway({"create_output"}));
    ASSERT_TRUE(wayland_test::WaitFor([&] { return capture_->Outputs().size() == 2; }));
    const ScreenRect second{-800, 0, 800, 600};
    ASSERT_TRUE(wayland_test::Sway({"--", "output", "HEADLESS-2", "resolution", "800x600",
                                    "position", "-800", "0", "scale", "1"}));
    ASSERT_TRUE(wayland_test::WaitFor([&] {
        const auto outputs = capture_->Outputs();
        return outputs.size() == 2 && outputs[0].logical == ScreenRect{0, 0, 1024, 768} &&
               outputs[1].logical == second;
    })) << State();
    NewPointer();
    x_->Repaint(x11Window_, x11Colour_ = kX11);
    ASSERT_TRUE(PlaceWindows());
    const long mappings = PixelMemory::Live();

    // The program's screen beside the module, on the same drag.
    platform::X11Connection x;
    ASSERT_TRUE(x.Connected());
    platform::CompositedScreen screen(x, std::make_unique<WaylandCapture>());
    ASSERT_TRUE(wayland_test::WaitFor([&] { return screen.CanReadArea(); }));
    ASSERT_TRUE(StartDrag()) << State();
    screen.BeginDrag();
    // Both outputs' first images in, with the arrow still on our window.
    ASSERT_TRUE(wayland_test::WaitFor([] {
        (void)capture_->Read(*x_->Pointer());
        return capture_->Peek({-400, 300}).status == Status::Read &&
               capture_->Peek(kDesktopPoint).status == Status::Read;
    })) << State();
    // On HEADLESS-2, level with HEADLESS-1: X says its left edge.
    for (const ScreenPoint on : {ScreenPoint{-400, 250}, ScreenPoint{-1, 250}}) {
        ASSERT_TRUE(MoveTo(on, ScreenPoint{0, 250})) << "X has the pointer elsewhere";
        for (int i = 0; i < 5; ++i) {
            const CapturedSample sample = capture_->Read(*x_->Pointer());
            EXPECT_EQ(sample.status, Status::Unplaced);
            EXPECT_EQ(sample.colour, kInvalidPixel);
            QCoreApplication::processEvents();
        }
        // The screen reads nothing there and reaches our own windows only, so
        // the drag keeps the colour from before it and a drop asks the desktop.
        EXPECT_EQ(screen.GetCursorPos().at, (ScreenPoint{0, 250}));
        EXPECT_EQ(screen.Reaches(), platform::Reach::OwnWindowsOnly);
        EXPECT_FALSE(screen.GetDC().Read({0, 250}, platform::ReadKind::Drag, true).Readable());
    }
    // The same edge as X reports it with the pointer truly there.
    ASSERT_TRUE(MoveTo({0, 250}));
    EXPECT_EQ(capture_->Read({0, 250}).status, Status::Unplaced);
    // A pixel in, and below HEADLESS-2's last row, X's position is the pointer's.
    const Target targets[] = {
        {"a pixel in from the edge", {1, 250}, kDesktop},
        {"the edge below HEADLESS-2", {0, 700}, kDesktop},
        {"native window", Centre(kNativeRect), kNative},
        {"X11 window", Centre(kX11Rect), kX11},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.what);
        ASSERT_TRUE(MoveTo(target.at));
        const CapturedSample sample = ReadUnderPointer();
        ASSERT_EQ(sample.status, Status::Read) << State();
        EXPECT_EQ(Hex(sample.colour), Hex(target.colour));
    }
    EXPECT_EQ(screen.GetCursorPos().at, Centre(kX11Rect));
    EXPECT_EQ(screen.Reaches(), platform::Reach::Everywhere);
    screen.EndDrag();
    ASSERT_TRUE(EndDrag());
    EXPECT_EQ(PixelMemory::Live(), mappings);
}

}  // namespace

int main(int argc, char* argv[]) {
    // The program's screen reads through Qt's X connection.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: wayland_layout_test NATIVE_WINDOW VIRTUAL_POINTER\n");
        return 2;
    }
    gNativeWindowTool = argv[1];
    gVirtualPointerTool = argv[2];
    return RUN_ALL_TESTS();
}
