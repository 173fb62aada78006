// The Wayland screen on a real headless sway with XWayland: reads at the X
// pointer's position during a real drag over a native window, an X11 window
// and the desktop, compared with the colours put there and with grim; the
// software cursor, which headless sway draws into every capture, never read;
// the pointer moved through the compositor; outputs coming and going; a
// compositor without screencopy or a virtual pointer, and one killed
// mid-capture.
//
//   wayland_capture_test NATIVE_WINDOW VIRTUAL_POINTER [gtest options]
//
// Run inside tests/wayland/run-with-sway.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <optional>
#include <string>

#include "platform/wayland/wayland_capture.h"
#include "sway_desktop.h"

namespace {

using colour::ColorValue;
using colour::Compose;
using platform::CapturedSample;
using platform::kAreaRadius;
using platform::kInvalidPixel;
using platform::ScreenPoint;
using platform::ScreenRect;
using platform::WaylandCapture;
using Status = CapturedSample::Status;

QString gNativeWindowTool;
QString gVirtualPointerTool;

using wayland_test::Hex;
using wayland_test::kCursor;
using wayland_test::kDesktop;
using wayland_test::kNative;
using wayland_test::kPressGrey;
using wayland_test::kX11;

// One desktop for the whole run: the windows, the pointer and the module.
class Desktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        capture_ = new WaylandCapture;
        ASSERT_TRUE(wayland_test::WaitFor([] { return capture_->Initialised(); }))
            << "the compositor never answered";
        ASSERT_TRUE(capture_->Available()) << "sway offers no screencopy";
        ASSERT_EQ(capture_->Outputs().size(), 1u);
        layout_ = capture_->Outputs()[0].logical;

        // Everything is placed in logical pixels, so it fits at every scale.
        // Edges on multiples of 4 fall on whole physical pixels at every scale
        // tested (1, 2, 1.5, 1.25); between two, a fractional scale blends.
        pressWindow_ = {20, 20, 60, 60};
        auto aligned = [](int logical) { return logical / 4 * 4; };
        native_ = {aligned(layout_.width * 11 / 20), 20, 100, 80};
        x11_ = {aligned(layout_.width * 11 / 20), aligned(layout_.height * 11 / 20), 100, 80};
        desktopPoint_ = {layout_.width / 4, layout_.height * 4 / 5};

        nativeWindow_ = new wayland_test::NativeWindow(gNativeWindowTool, native_.width,
                                                       native_.height, kNative);
        ASSERT_TRUE(nativeWindow_->Shown()) << "the native window did not show";
        ASSERT_TRUE(nativeWindow_->MoveTo({native_.x, native_.y}));
        x_ = new wayland_test::XSession;
        ASSERT_TRUE(x_->Connected()) << "no XWayland display";
        // The drag starts on a window of ours whose cursor is a square the
        // colour of nothing else, drawn by sway in software wherever it goes.
        x_->Window(pressWindow_, kPressGrey, kCursor);
        ASSERT_TRUE(wayland_test::WaitFor([] {
            return wayland_test::Sway({"[class=\"drag-start\"]", "move", "absolute", "position",
                                       QString::number(pressWindow_.x),
                                       QString::number(pressWindow_.y)}) &&
                   wayland_test::GrimPixel(Centre(pressWindow_)) == kPressGrey;
        })) << "the window where drags start did not show";
        x11Window_ = x_->Window(x11_, kX11);
        pointer_ =
            new wayland_test::VirtualPointer(gVirtualPointerTool, layout_.width, layout_.height);
        // XWayland has a pointer only once the seat has one.
        ASSERT_TRUE(wayland_test::WaitFor([] {
            const ScreenPoint at = Centre(x11_);
            pointer_->Move({at.x + 1, at.y});
            pointer_->Move(at);
            return x_->Pointer() == at;
        })) << "XWayland never saw the pointer";
        ASSERT_TRUE(wayland_test::WaitFor([] {
            return wayland_test::GrimPixel(Centre(native_)) == kNative &&
                   wayland_test::GrimPixel(Centre(x11_)) == kX11;
        })) << "the windows never showed";
        ASSERT_EQ(wayland_test::GrimPixel(desktopPoint_), kDesktop);
    }

    static void TearDownTestSuite() {
        delete pointer_;
        delete x_;
        delete nativeWindow_;
        delete capture_;
    }

    void TearDown() override {
        pointer_->Release();
        capture_->EndDrag();
        capture_->TellCursorShape({});
        x_->Repaint(x11Window_, kX11);
    }

    static ScreenPoint Centre(const ScreenRect& r) {
        return {r.x + r.width / 2, r.y + r.height / 2};
    }

    // Moves the pointer and waits until X has it there, reading on the way as
    // the program's timer does during a drag. The second motion reaches a
    // surface that the first only entered.
    static bool MoveTo(ScreenPoint to) {
        return wayland_test::WaitFor([to] {
            pointer_->Move({to.x + 1, to.y});
            pointer_->Move(to);
            const std::optional<ScreenPoint> at = x_->Pointer();
            if (at && capture_->Dragging()) {
                (void)capture_->Read(*at);
            }
            return at == to;
        });
    }

    // Outside a drag X hears of the pointer only over its own windows: this
    // just waits until sway has moved it.
    static bool Park(ScreenPoint at) { return pointer_->Move(at); }

    // Presses on our window as a drag's start does and tells the module.
    static bool StartDrag() {
        if (!MoveTo(Centre(pressWindow_)) || !pointer_->Press()) {
            return false;
        }
        capture_->BeginDrag(*x_->Pointer());
        // The arrow rests on our window until the first image is in, as it
        // does for the first frames of a drag.
        const long wanted = capture_->CapturesDone() + 1;
        return wayland_test::WaitFor([wanted] {
            (void)capture_->Read(*x_->Pointer());
            return capture_->CapturesDone() >= wanted;
        });
    }

    // What the module has done, for a failure's message.
    static std::string State() { return wayland_test::CaptureState(*capture_); }

    static CapturedSample ReadUnderPointer() {
        return wayland_test::ReadUnderPointer(*capture_, *x_);
    }

    // The pointer comes to rest at `at` again after.
    static void LetCapturesComeBack(ScreenPoint at, long captures) {
        wayland_test::LetCapturesComeBack(
            *capture_, *x_, [](ScreenPoint to) { return pointer_->Move(to); }, at, captures);
        MoveTo(at);
    }

    static WaylandCapture* capture_;
    static ScreenRect layout_;
    static ScreenRect pressWindow_, native_, x11_;
    static ScreenPoint desktopPoint_;
    static wayland_test::NativeWindow* nativeWindow_;
    static wayland_test::XSession* x_;
    static std::uint32_t x11Window_;
    static wayland_test::VirtualPointer* pointer_;
};

WaylandCapture* Desktop::capture_ = nullptr;
ScreenRect Desktop::layout_;
ScreenRect Desktop::pressWindow_;
ScreenRect Desktop::native_;
ScreenRect Desktop::x11_;
ScreenPoint Desktop::desktopPoint_;
wayland_test::NativeWindow* Desktop::nativeWindow_ = nullptr;
wayland_test::XSession* Desktop::x_ = nullptr;
std::uint32_t Desktop::x11Window_ = 0;
wayland_test::VirtualPointer* Desktop::pointer_ = nullptr;

TEST_F(Desktop, OutsideADragNothingIsCapturedOrRead) {
    EXPECT_FALSE(capture_->CaptureInFlight());
    const long before = capture_->CapturesDone();
    const CapturedSample sample = capture_->Read(Centre(native_));
    EXPECT_EQ(sample.status, Status::NotCaptured);
    EXPECT_EQ(sample.colour, kInvalidPixel);
    QTest::qWait(100);
    EXPECT_FALSE(capture_->CaptureInFlight());
    EXPECT_EQ(capture_->CapturesDone(), before);
}

TEST_F(Desktop, APointOffTheLayoutIsOffOutputs) {
    ASSERT_TRUE(StartDrag());
    EXPECT_EQ(capture_->Peek({layout_.Right(), 10}).status, Status::OffOutputs);
    EXPECT_EQ(capture_->Peek({-1, -1}).status, Status::OffOutputs);
}

struct Target {
    const char* what;
    ScreenPoint at;
    ColorValue colour;
    bool edge = false;  // a window's outermost pixel
};

// During a real drag the read at X's pointer is the colour under it, exactly,
// and what grim reads there with the pointer away; the area's centre is it.
TEST_F(Desktop, ReadsTheExactColourUnderThePointerDuringADrag) {
    const Target targets[] = {
        {"native window", Centre(native_), kNative},
        {"native window's first pixel", {native_.x, native_.y}, kNative, true},
        {"native window's last pixel", {native_.Right() - 1, native_.Bottom() - 1}, kNative, true},
        {"X11 window", Centre(x11_), kX11},
        {"X11 window's first pixel", {x11_.x, x11_.y}, kX11, true},
        {"desktop", desktopPoint_, kDesktop},
        {"desktop left of the native window", {native_.x - 1, native_.y + 10}, kDesktop, true},
    };
    // At a fractional scale sway filters each window as it scales it, so a
    // window's outermost physical pixels blend with what lies beside it, and
    // grim, which scales the capture once more, blends them again.
    const bool fractional = platform::wayland::ScaleOf(capture_->Outputs()[0]).denominator != 1;
    for (const Target& target : targets) {
        if (target.edge && fractional) {
            continue;
        }
        SCOPED_TRACE(target.what);
        // What the compositor shows there, read while the pointer is elsewhere.
        ASSERT_TRUE(Park(desktopPoint_.x == target.at.x ? Centre(x11_) : desktopPoint_));
        const std::optional<ColorValue> shown = wayland_test::GrimPixel(target.at);
        ASSERT_EQ(shown, target.colour) << "grim reads " << Hex(shown.value_or(kInvalidPixel));

        ASSERT_TRUE(StartDrag());
        ASSERT_TRUE(MoveTo(target.at));
        const CapturedSample sample = ReadUnderPointer();
        ASSERT_EQ(sample.status, Status::Read) << State();
        EXPECT_EQ(Hex(sample.colour), Hex(target.colour));
        EXPECT_EQ(sample.area.At(0, 0), sample.colour);
        EXPECT_EQ(sample.area.centre, target.at);
        ASSERT_TRUE(pointer_->Release());
        capture_->EndDrag();
    }
}

// Headless sway draws the cursor into every capture, overlay_cursor 0 or not:
// grim, which asks for no cursor, sees it under the pointer. The read there,
// and every pixel of its area, is never the cursor's.
TEST_F(Desktop, TheSoftwareCursorIsInEveryCaptureButNeverRead) {
    ASSERT_TRUE(StartDrag());
    const ScreenPoint points[] = {
        Centre(native_),
        {native_.x + 5, native_.y + 5},
        {native_.x + 30, native_.y + 40},
        Centre(x11_),
        desktopPoint_,
    };
    for (const ScreenPoint at : points) {
        ASSERT_TRUE(MoveTo(at));
        LetCapturesComeBack(at, 3);
        EXPECT_EQ(Hex(wayland_test::GrimPixel(at).value_or(kInvalidPixel)), Hex(kCursor))
            << "the capture did not hold the cursor at (" << at.x << ", " << at.y << ")";
        const CapturedSample sample = ReadUnderPointer();
        ASSERT_EQ(sample.status, Status::Read);
        EXPECT_NE(Hex(sample.colour), Hex(kCursor));
        for (int dy = -kAreaRadius; dy <= kAreaRadius; ++dy) {
            for (int dx = -kAreaRadius; dx <= kAreaRadius; ++dx) {
                ASSERT_NE(sample.area.At(dx, dy), kCursor) << "area pixel " << dx << ", " << dy;
            }
        }
    }
}

// Regions captured with the pointer nearby keep the screen fresh where the
// pointer goes next; under a resting pointer the read stays what was there
// before the pointer (and its cursor) arrived.
TEST_F(Desktop, RegionsNearThePointerRefreshTheImageButNotUnderIt) {
    const ColorValue fresh = Compose(0x64, 0x32, 0xC8);
    const ColorValue later = Compose(0xF0, 0xE0, 0x10);
    ASSERT_TRUE(StartDrag());
    const ScreenPoint beside{x11_.x - WaylandCapture::kCursorReach - 16, Centre(x11_).y};
    ASSERT_TRUE(MoveTo(beside));
    LetCapturesComeBack(beside, 1);  // the whole output, with the window's first colour

    x_->Repaint(x11Window_, fresh);
    ASSERT_TRUE(
        wayland_test::WaitFor([&] { return wayland_test::GrimPixel(Centre(x11_)) == fresh; }));
    LetCapturesComeBack(beside, 2);
    ASSERT_TRUE(MoveTo(Centre(x11_)));
    EXPECT_EQ(Hex(ReadUnderPointer().colour), Hex(fresh));

    x_->Repaint(x11Window_, later);
    ASSERT_TRUE(wayland_test::WaitFor([&] {
        return wayland_test::GrimPixel({x11_.Right() - 2, x11_.Bottom() - 2}) == later;
    }));
    LetCapturesComeBack(Centre(x11_), 3);
    const CapturedSample resting = ReadUnderPointer();
    EXPECT_EQ(Hex(resting.colour), Hex(fresh));
    EXPECT_NE(resting.colour, kCursor);
}

// The cursor that the drag-start window sets: a 24 x 24 square, hot spot in the middle.
const ScreenRect kSquareCursor{-12, -12, 24, 24};

// The pointer jumps from the press onto a far colour while the press's whole frame
// is on its way, and X is read again only once the frame is back: that frame may
// hold the cursor there, and every frame since does, with the pointer at rest. The
// read there is still answered: the next region comes without waiting for a change
// on the screen, and shows that the whole frame held no cursor there.
TEST_F(Desktop, AJumpAsTheFirstFrameIsTakenIsReadWithThePointerAtRest) {
    capture_->TellCursorShape([] { return kSquareCursor; });
    ASSERT_TRUE(MoveTo(Centre(pressWindow_)));
    ASSERT_TRUE(pointer_->Press());
    capture_->BeginDrag(*x_->Pointer());
    ASSERT_TRUE(wayland_test::WaitFor([] { return !capture_->CaptureInFlight(); })) << State();
    const ScreenPoint target = Centre(native_);
    ASSERT_TRUE(pointer_->Move({target.x + 1, target.y}));
    ASSERT_TRUE(pointer_->Move(target));
    ASSERT_TRUE(wayland_test::WaitFor([&] { return x_->Pointer() == target; }));
    const CapturedSample sample = ReadUnderPointer();
    ASSERT_EQ(sample.status, Status::Read) << State();
    EXPECT_EQ(Hex(sample.colour), Hex(kNative));
}

// Where the cursor's shape is known, a frame leaves out only the pixels under it:
// what changed under a resting pointer shows once the pointer has moved just far
// enough for the cursor to leave the pixel (a pixel further at a scale that
// filters the cursor), and not a pixel sooner.
TEST_F(Desktop, AChangeUnderARestingPointerShowsOnceTheCursorLeavesThePixel) {
    const ColorValue later = Compose(0xF0, 0xE0, 0x10);
    capture_->TellCursorShape([] { return kSquareCursor; });
    ASSERT_TRUE(StartDrag());
    const ScreenPoint at = Centre(x11_);
    ASSERT_TRUE(MoveTo(at));
    ASSERT_EQ(Hex(ReadUnderPointer().colour), Hex(kX11));
    x_->Repaint(x11Window_, later);
    ASSERT_TRUE(wayland_test::WaitFor([&] {
        return wayland_test::GrimPixel({x11_.Right() - 2, x11_.Bottom() - 2}) == later;
    }));
    // The cursor reaches 12 pixels below its hot spot, 13 where the scale filters it.
    const bool filtered = platform::wayland::ScaleOf(capture_->Outputs()[0]).numerator !=
                          platform::wayland::ScaleOf(capture_->Outputs()[0]).denominator;
    const int leaves = kSquareCursor.Bottom() + (filtered ? 1 : 0);
    const ScreenPoint stillOver{at.x, at.y - leaves + 1};
    ASSERT_TRUE(MoveTo(stillOver));
    LetCapturesComeBack(stillOver, 3);
    EXPECT_EQ(Hex(capture_->Peek(at).colour), Hex(kX11)) << "read from under the cursor";
    const ScreenPoint off{at.x, at.y - leaves};
    ASSERT_TRUE(MoveTo(off));
    EXPECT_TRUE(wayland_test::WaitFor([&] {
        (void)capture_->Read(*x_->Pointer());
        return capture_->Peek(at).colour == later;
    })) << "the pixel "
        << leaves << " below the hot spot reads " << Hex(capture_->Peek(at).colour) << "; "
        << State();
}

// The pointer moves by whole logical pixels, X's own, at every scale: during a
// drag over the desktop, where only the drag's grab tells X where it is, by
// single pixels and by ten, and the compositor keeps it on the layout.
TEST_F(Desktop, MovesThePointerByLogicalPixelsDuringADrag) {
    ASSERT_TRUE(capture_->CanMovePointer());
    ASSERT_TRUE(StartDrag());
    ScreenPoint at = desktopPoint_;
    ASSERT_TRUE(MoveTo(at));
    const ScreenPoint steps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {10, 0}, {0, -10}, {-3, 7}};
    for (const ScreenPoint step : steps) {
        capture_->MovePointerBy(step.x, step.y);
        at = {at.x + step.x, at.y + step.y};
        std::optional<ScreenPoint> seen;
        EXPECT_TRUE(wayland_test::WaitFor([&] { return (seen = x_->Pointer()) == at; }))
            << "by (" << step.x << ", " << step.y << ") X has the pointer at ("
            << (seen ? seen->x : -1) << ", " << (seen ? seen->y : -1) << "), not (" << at.x << ", "
            << at.y << ")";
    }
    // The layout's top-left corner, where no scale's rounding moves the edge.
    ASSERT_TRUE(MoveTo({2, 3}));
    capture_->MovePointerBy(-10, -10);
    const ScreenPoint corner{0, 0};
    std::optional<ScreenPoint> seen;
    EXPECT_TRUE(wayland_test::WaitFor([&] { return (seen = x_->Pointer()) == corner; }))
        << "X has the pointer at (" << (seen ? seen->x : -1) << ", " << (seen ? seen->y : -1)
        << ")";
}

// sway 1.7 cannot unplug a headless output, but it can add one and change its
// mode while a capture of it is on its way.
TEST_F(Desktop, OutputsAddedAndChangedWhileCapturing) {
    QSignalSpy changed(capture_, &WaylandCapture::OutputsChanged);
    ASSERT_TRUE(wayland_test::Sway({"create_output"}));
    ASSERT_TRUE(wayland_test::WaitFor([&] { return capture_->Outputs().size() == 2; }));
    EXPECT_GE(changed.count(), 1);
    const ScreenRect second{layout_.Right(), 0, 640, 480};
    ASSERT_TRUE(wayland_test::Sway({"output", "HEADLESS-2", "resolution", "640x480", "position",
                                    QString::number(second.x), "0", "scale", "1"}));
    ASSERT_TRUE(wayland_test::WaitFor([&] {
        const auto outputs = capture_->Outputs();
        return outputs.size() == 2 && outputs[1].logical == second;
    }));
    // The virtual pointer spans the first output only: this drag needs no hand.
    const ScreenPoint onSecond{second.x + 300, 200};
    const ScreenPoint still = *x_->Pointer();
    capture_->BeginDrag(still);
    ASSERT_TRUE(capture_->CaptureInFlight());
    // A new mode while its first capture may still be on its way: that one
    // no longer fits and the output is captured again at its new size.
    ASSERT_TRUE(wayland_test::Sway({"output", "HEADLESS-2", "resolution", "800x600"}));
    ASSERT_TRUE(wayland_test::WaitFor([&] {
        return capture_->Outputs().size() == 2 && capture_->Outputs()[1].physicalWidth == 800;
    }));
    CapturedSample sample;
    ASSERT_TRUE(wayland_test::WaitFor([&] {
        (void)capture_->Read(still);
        sample = capture_->Peek(onSecond);
        return sample.status == Status::Read &&
               capture_->Peek(Centre(native_)).status == Status::Read;
    })) << State();
    // sway's own background there, which the pointer is nowhere near.
    const std::optional<ColorValue> shown = wayland_test::GrimPixel(onSecond);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(Hex(sample.colour), Hex(*shown));
    EXPECT_EQ(capture_->Peek({second.x + 800, 10}).status, Status::OffOutputs);
    EXPECT_EQ(Hex(capture_->Peek(Centre(native_)).colour), Hex(kNative));
    EXPECT_TRUE(capture_->Available());
}

TEST(NoCompositor, NoDisplayNameOrNoSocketIsQuietlyUnavailable) {
    for (const QString& name : {QString(), QString("wl-cap-nothing-listens-here")}) {
        WaylandCapture capture(name);
        EXPECT_FALSE(capture.Connected());
        EXPECT_FALSE(capture.Available());
        capture.BeginDrag({10, 10});
        EXPECT_FALSE(capture.Dragging());
        EXPECT_EQ(capture.Read({10, 10}).status, Status::Unavailable);
    }
}

// A compositor that offers no screencopy (weston): connected, not available.
TEST(NoScreencopy, WestonIsConnectedButNotAvailable) {
    QProcess weston;
    weston.start("weston", {"--backend=headless-backend.so", "--socket=wl-cap-weston",
                            "--width=640", "--height=480", "--idle-time=0"});
    ASSERT_TRUE(weston.waitForStarted());
    const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/wl-cap-weston";
    ASSERT_TRUE(wayland_test::WaitFor([&] { return QFile::exists(socket); }))
        << "weston did not start: " << weston.readAllStandardError().toStdString();
    {
        WaylandCapture capture("wl-cap-weston");
        QSignalSpy ready(&capture, &WaylandCapture::Ready);
        ASSERT_TRUE(wayland_test::WaitFor([&] { return capture.Initialised(); }));
        EXPECT_EQ(ready.count(), 1);
        EXPECT_TRUE(capture.Connected());
        EXPECT_FALSE(capture.HasScreencopy());
        EXPECT_FALSE(capture.Available());
        ASSERT_EQ(capture.Outputs().size(), 1u);
        EXPECT_EQ(capture.Outputs()[0].physicalWidth, 640);
        capture.BeginDrag({10, 10});
        EXPECT_FALSE(capture.Dragging());
        EXPECT_EQ(capture.Read({10, 10}).status, Status::Unavailable);
        // Nor has it a virtual pointer: a move does nothing, quietly.
        EXPECT_FALSE(capture.CanMovePointer());
        capture.MovePointerBy(5, 5);
        QTest::qWait(50);
        EXPECT_TRUE(capture.Connected());
    }
    weston.terminate();
    weston.waitForFinished(5000);
}

// sway killed while a capture is on its way: Lost once, unavailable from then
// on, and every call still answers.
TEST(KilledCompositor, IsLostMidCaptureAndNeverCrashes) {
    const QString swaySocket = qEnvironmentVariable("SWAYSOCK");  // ...sway-ipc.UID.PID.sock
    const QStringList parts = swaySocket.section('/', -1).split('.');
    ASSERT_GE(parts.size(), 4) << swaySocket.toStdString();
    const pid_t sway = parts[parts.size() - 2].toInt();
    ASSERT_GT(sway, 0);

    WaylandCapture capture;
    ASSERT_TRUE(wayland_test::WaitFor([&] { return capture.Initialised(); }));
    ASSERT_TRUE(capture.Available());
    QSignalSpy lost(&capture, &WaylandCapture::Lost);
    capture.BeginDrag({100, 100});
    ASSERT_TRUE(capture.CaptureInFlight());
    ASSERT_EQ(kill(sway, SIGKILL), 0);
    ASSERT_TRUE(wayland_test::WaitFor([&] { return lost.count() > 0; }))
        << "the lost connection went unnoticed";
    QTest::qWait(100);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(capture.Connected());
    EXPECT_FALSE(capture.Available());
    EXPECT_FALSE(capture.Dragging());
    EXPECT_FALSE(capture.CaptureInFlight());
    EXPECT_EQ(capture.Read({100, 100}).status, Status::Unavailable);
    capture.BeginDrag({100, 100});
    EXPECT_EQ(capture.Read({100, 100}).status, Status::Unavailable);
    EXPECT_FALSE(capture.CanMovePointer());
    capture.MovePointerBy(1, 1);
    capture.EndDrag();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: wayland_capture_test NATIVE_WINDOW VIRTUAL_POINTER\n");
        return 2;
    }
    gNativeWindowTool = argv[1];
    gVirtualPointerTool = argv[2];
    return RUN_ALL_TESTS();
}
