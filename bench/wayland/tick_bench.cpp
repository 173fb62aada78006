// What one pick tick costs on a wlroots desktop, beside the X11 path's figures:
// run inside tests/wayland/run-with-sway with Qt on XWayland
// (QT_QPA_PLATFORM=xcb). The screen's part of a tick through CompositedScreen
// (the pointer query and the read as the tick makes them, during a drag with the
// pointer at rest on the desktop), its round trips on their own, and the whole
// tick of the real window with the magnifier following. Every figure is wall
// time: a round trip spends most of it asleep, waiting for XWayland.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "bench/qt_x11.h"
#include "platform/composited/composited_screen.h"
#include "platform/wayland/wayland_capture.h"
#include "platform/widgets/picture_box.h"
#include "platform/x11/connection.h"
#include "window/form1.h"

namespace {

using bench::QtConnection;
using bench::RootOf;

using platform::ScreenPoint;

// Pixels of the desktop, well away from the window: where the drag's first
// captures are taken, and where the pointer then rests. The still image holds
// no pixel near where the pointer was while it was captured (the cursor may be
// drawn there), so the two lie far apart.
constexpr ScreenPoint kStart{200, 600};
constexpr ScreenPoint kRest{700, 600};

// X keeps a client's warp to itself under XWayland: the pointer stays at rest
// there for X, which is all a tick asks.
void PutPointer(ScreenPoint at) {
    xcb_connection_t* connection = QtConnection();
    xcb_warp_pointer(connection, XCB_NONE, RootOf(connection), 0, 0, 0, 0,
                     static_cast<std::int16_t>(at.x), static_cast<std::int16_t>(at.y));
    xcb_flush(connection);
}

// A button held on X for the drag's length, as the user's would be, so that no
// tick takes the release for lost.
void HoldButton(bool held) {
    xcb_connection_t* connection = QtConnection();
    xcb_test_fake_input(connection, held ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1,
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection);
}

// The wlroots screen, up and with screencopy, or the reason it is not.
struct Screen {
    Screen() {
        auto made = std::make_unique<platform::WaylandCapture>();
        capture = made.get();
        (void)QTest::qWaitFor([this] { return capture->Initialised() || !capture->Connected(); },
                              5000);
        screen = std::make_unique<platform::CompositedScreen>(x, std::move(made));
        // The real window, shown: a read first asks X whether the point is on it.
        form = std::make_unique<Form1>(*screen);
        form->show();
        (void)QTest::qWaitForWindowExposed(form.get());
    }
    [[nodiscard]] const char* Problem() const {
        if (QtConnection() == nullptr) return "needs Qt on xcb (QT_QPA_PLATFORM=xcb)";
        if (!x.Connected()) return "no X display";
        if (!capture->Available()) return "needs a wlroots compositor with screencopy";
        return nullptr;
    }
    // Begins a drag and brings the pointer to rest once the still image holds
    // the pixel there.
    bool BeginDragAtRest() {
        PutPointer(kStart);
        screen->BeginDrag();
        // A capture that came back is merged at the next read.
        const bool captured = QTest::qWaitFor(
            [this] {
                (void)screen->GetDC().Read(screen->GetCursorPos().at, platform::ReadKind::Drag,
                                           true);
                return capture->CapturesDone() > 0;
            },
            5000);
        if (!captured) return false;
        PutPointer(kRest);
        return QTest::qWaitFor(
            [this] {
                const ScreenPoint at = screen->GetCursorPos().at;
                return at == kRest &&
                       screen->GetDC().Read(at, platform::ReadKind::Drag, true).Readable();
            },
            5000);
    }

    platform::X11Connection x;
    platform::WaylandCapture* capture = nullptr;  // owned by the screen
    std::unique_ptr<platform::CompositedScreen> screen;
    std::unique_ptr<Form1> form;
};

bool Usable(benchmark::State& state, const Screen& s) {
    if (const char* problem = s.Problem()) {
        state.SkipWithError(problem);
        return false;
    }
    return true;
}

// a. The screen's part of a tick during a drag: where the pointer is, then the
// pixel there with the area around it for the magnifier.
void BM_WlrootsPointerAndRead(benchmark::State& state) {
    Screen s;
    if (!Usable(state, s)) return;
    if (!s.BeginDragAtRest()) {
        state.SkipWithError("the still image never held the pixel at rest");
        return;
    }
    for (auto _ : state) {
        const ScreenPoint at = s.screen->GetCursorPos().at;
        benchmark::DoNotOptimize(s.screen->GetDC().Read(at, platform::ReadKind::Drag, true));
    }
    s.screen->EndDrag();
}
BENCHMARK(BM_WlrootsPointerAndRead)->UseRealTime();

// a2. Its first half: the X pointer query.
void BM_WlrootsPointer(benchmark::State& state) {
    Screen s;
    if (!Usable(state, s)) return;
    PutPointer(kRest);
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.screen->GetCursorPos());
    }
}
BENCHMARK(BM_WlrootsPointer)->UseRealTime();

// a3. Its second half alone: the read, which first asks X whether the point is
// on our own window (one round trip for it) and then takes the still image's
// pixel and area.
void BM_WlrootsRead(benchmark::State& state) {
    Screen s;
    if (!Usable(state, s)) return;
    if (!s.BeginDragAtRest()) {
        state.SkipWithError("the still image never held the pixel at rest");
        return;
    }
    const ScreenPoint at = s.screen->GetCursorPos().at;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.screen->GetDC().Read(at, platform::ReadKind::Drag, true));
    }
    s.screen->EndDrag();
}
BENCHMARK(BM_WlrootsRead)->UseRealTime();

// b. The whole tick of the real window during a drag, pointer at rest on the
// desktop, the magnifier following, as the 1 ms timer runs it.
void BM_TickDuringDragWithMagnifier(benchmark::State& state) {
    Screen s;
    if (!Usable(state, s)) return;
    PutPointer(kStart);
    auto* timer = s.form->findChild<QTimer*>("Timer1");
    auto* arrow = s.form->findChild<platform::PictureBox*>("Picture1");
    HoldButton(true);
    QTest::mousePress(arrow, Qt::LeftButton, {}, QPoint(16, 16));
    auto tick = [timer] { QMetaObject::invokeMethod(timer, "timeout"); };
    // The first images, the pointer at rest with its pixel read and the
    // magnifier's first paint; the drag must still be on.
    bool ready = QTest::qWaitFor(
        [&] {
            tick();
            return s.capture->CapturesDone() > 0;
        },
        5000);
    PutPointer(kRest);
    ready = ready &&
            QTest::qWaitFor(
                [&] {
                    tick();
                    const ScreenPoint at = s.screen->GetCursorPos().at;
                    return at == kRest &&
                           s.screen->GetDC().Read(at, platform::ReadKind::Drag, true).Readable();
                },
                5000);
    QTest::qWait(50);
    if (!ready || !timer->isActive()) {
        state.SkipWithError("the drag did not get under way");
    } else {
        for (auto _ : state) {
            tick();
        }
        if (!timer->isActive()) state.SkipWithError("the drag ended during the benchmark");
    }
    QTest::mouseRelease(arrow, Qt::LeftButton, {}, QPoint(16, 16));
    HoldButton(false);
}
BENCHMARK(BM_TickDuringDragWithMagnifier)->UseRealTime();

// The floor: the X pointer query alone on Qt's connection, the round trip that
// any tick under XWayland makes.
void BM_XWaylandQueryPointer(benchmark::State& state) {
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr) {
        state.SkipWithError("needs Qt on xcb (QT_QPA_PLATFORM=xcb)");
        return;
    }
    const xcb_window_t root = RootOf(connection);
    for (auto _ : state) {
        std::free(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    }
}
BENCHMARK(BM_XWaylandQueryPointer)->UseRealTime();

}  // namespace
