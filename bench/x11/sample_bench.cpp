// What one pick tick costs on a real X server, next to the X round trips it is
// made of. Run through run-with-xvfb so that Qt is on xcb. Every measurement is
// wall time: a round trip spends most of it asleep, waiting for the server.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "bench/qt_x11.h"
#include "platform/x11/screen.h"
#include "support/form_controls.h"
#include "window/form1.h"

namespace {

using bench::QtConnection;
using bench::RootOf;

// A pixel on the bare root, well away from the window.
constexpr int kRestX = 700;
constexpr int kRestY = 600;

// Form1 on the X server with the pointer resting on one pixel, already picked once,
// so that later ticks find nothing to write.
struct StillPick {
    StillPick() {
        xcb_connection_t* connection = QtConnection();
        xcb_warp_pointer(connection, XCB_NONE, RootOf(connection), 0, 0, 0, 0, kRestX, kRestY);
        xcb_flush(connection);
        (void)controls.ShowAndWait();
        form.UpdateRelated = false;
        form.SampleScreen();
        QTest::qWait(50);  // let the first tick's repaint go out
    }
    platform::X11Connection x;
    platform::X11Screen screen{x};
    Form1 form{screen};
    testsupport::FormControls controls{form};
};

bool RequireXcb(benchmark::State& state) {
    if (QtConnection() == nullptr) {
        state.SkipWithError("needs Qt on xcb: run through tests/run-with-xvfb");
        return false;
    }
    return true;
}

// a. The tick as the 1 ms timer runs it while the pointer rests on one pixel.
void BM_SampleScreenStillPixel(benchmark::State& state) {
    if (!RequireXcb(state)) return;
    StillPick pick;
    for (auto _ : state) {
        pick.form.SampleScreen();
    }
}
BENCHMARK(BM_SampleScreenStillPixel)->UseRealTime();

// A drag on the form, as a press on the arrow starts it: each tick reads the
// area around the pixel in the same request and the magnifier follows. A real
// button stays held on the bare root for the drag's length, as the user's
// would, so that no tick takes the release for lost.
struct WithMagnifier {
    explicit WithMagnifier(StillPick& pick)
        : connection(QtConnection()), controls(pick.controls), timer(controls.Timer()) {
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection);
        controls.PressArrow();
        Tick();
        QTest::qWait(50);  // the magnifier's first paint
    }
    ~WithMagnifier() {
        controls.ReleaseArrow();
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection);
    }
    // One tick of Timer1, as the event loop runs it; the timer is looked up once,
    // outside the measured loop.
    void Tick() { QMetaObject::invokeMethod(timer, "timeout"); }

    xcb_connection_t* connection;
    const testsupport::FormControls& controls;
    QTimer* timer;
};

// a2. The same tick with the magnifier, as the timer runs it during a drag.
void BM_SampleScreenStillPixelWithMagnifier(benchmark::State& state) {
    if (!RequireXcb(state)) return;
    StillPick pick;
    WithMagnifier magnifier(pick);
    for (auto _ : state) {
        magnifier.Tick();
    }
}
BENCHMARK(BM_SampleScreenStillPixelWithMagnifier)->UseRealTime();

// A tick after the pointer moved one pixel, between the bare root and a one-pixel
// window of another colour: the swatch, the sliders and the readouts change, and
// with the magnifier it repaints too (it stays where it is for so small a move).
void MovingTicks(benchmark::State& state, bool magnified) {
    if (!RequireXcb(state)) return;
    StillPick pick;
    std::optional<WithMagnifier> magnifier;
    if (magnified) magnifier.emplace(pick);
    xcb_connection_t* connection = QtConnection();
    const xcb_window_t root = RootOf(connection);
    const xcb_window_t dot = xcb_generate_id(connection);
    const std::uint32_t values[] = {0x00C0FFEE, 1};  // background pixel, override-redirect
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, dot, root, kRestX + 1, kRestY, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, dot);
    QTest::qWait(20);
    {
        const platform::ScreenDC dc = pick.screen.GetDC();
        if (dc.GetPixel({kRestX, kRestY}) == dc.GetPixel({kRestX + 1, kRestY})) {
            state.SkipWithError("the one-pixel window does not show");
            return;
        }
    }
    std::int16_t step = 0;
    for (auto _ : state) {
        step ^= 1;
        xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0,
                         static_cast<std::int16_t>(kRestX + step), kRestY);
        if (magnifier) {
            magnifier->Tick();
        } else {
            pick.form.SampleScreen();
        }
    }
    xcb_destroy_window(connection, dot);
}
void BM_SampleScreenMovingPointer(benchmark::State& state) { MovingTicks(state, false); }
BENCHMARK(BM_SampleScreenMovingPointer)->UseRealTime();
void BM_SampleScreenMovingPointerWithMagnifier(benchmark::State& state) {
    MovingTicks(state, true);
}
BENCHMARK(BM_SampleScreenMovingPointerWithMagnifier)->UseRealTime();

// A tick after the pointer jumped 200 pixels along the bare root and back: the
// magnifier moves with it on every tick, and the place it leaves is watched
// until the server reports it repainted.
void JumpingTicks(benchmark::State& state, bool magnified) {
    if (!RequireXcb(state)) return;
    StillPick pick;
    std::optional<WithMagnifier> magnifier;
    if (magnified) magnifier.emplace(pick);
    xcb_connection_t* connection = QtConnection();
    const xcb_window_t root = RootOf(connection);
    std::int16_t jump = 0;
    for (auto _ : state) {
        jump = static_cast<std::int16_t>(200 - jump);
        xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0,
                         static_cast<std::int16_t>(kRestX - 100 + jump), kRestY);
        if (magnifier) {
            magnifier->Tick();
        } else {
            pick.form.SampleScreen();
        }
    }
}
void BM_SampleScreenJumpingPointer(benchmark::State& state) { JumpingTicks(state, false); }
BENCHMARK(BM_SampleScreenJumpingPointer)->UseRealTime();
void BM_SampleScreenJumpingPointerWithMagnifier(benchmark::State& state) {
    JumpingTicks(state, true);
}
BENCHMARK(BM_SampleScreenJumpingPointerWithMagnifier)->UseRealTime();

// b. The floor: the one request a tick cannot do without, on Qt's connection.
void BM_BareGetImage(benchmark::State& state) {
    if (!RequireXcb(state)) return;
    StillPick pick;
    xcb_connection_t* connection = QtConnection();
    const xcb_window_t root = RootOf(connection);
    for (auto _ : state) {
        std::free(xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, kRestX, kRestY, 1, 1, ~0u),
            nullptr));
    }
}
BENCHMARK(BM_BareGetImage)->UseRealTime();

// The tick's other round trip: where the pointer is.
void BM_QueryPointer(benchmark::State& state) {
    if (!RequireXcb(state)) return;
    StillPick pick;
    xcb_connection_t* connection = QtConnection();
    const xcb_window_t root = RootOf(connection);
    for (auto _ : state) {
        std::free(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    }
}
BENCHMARK(BM_QueryPointer)->UseRealTime();

// The event pass inside a tick when nothing is pending.
void BM_ProcessEventsIdle(benchmark::State& state) {
    if (!RequireXcb(state)) return;
    StillPick pick;
    for (auto _ : state) {
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ProcessEventsIdle)->UseRealTime();

// Both reads through X11Screen, as a tick makes them: two round trips, one after the other.
void BM_X11ScreenPointerAndPixel(benchmark::State& state) {
    if (!RequireXcb(state)) return;
    StillPick pick;
    for (auto _ : state) {
        const platform::ScreenPoint at = pick.screen.GetCursorPos().at;
        benchmark::DoNotOptimize(pick.screen.GetDC().GetPixel(at));
    }
}
BENCHMARK(BM_X11ScreenPointerAndPixel)->UseRealTime();

// Both requests sent before either reply is awaited: one round trip, the floor for a
// tick that reads the pixel at the last known pointer position alongside the query.
void BM_QueryPointerWithGetImagePipelined(benchmark::State& state) {
    if (!RequireXcb(state)) return;
    StillPick pick;
    xcb_connection_t* connection = QtConnection();
    const xcb_window_t root = RootOf(connection);
    for (auto _ : state) {
        const auto pointer = xcb_query_pointer(connection, root);
        const auto image =
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, kRestX, kRestY, 1, 1, ~0u);
        std::free(xcb_query_pointer_reply(connection, pointer, nullptr));
        std::free(xcb_get_image_reply(connection, image, nullptr));
    }
}
BENCHMARK(BM_QueryPointerWithGetImagePipelined)->UseRealTime();

// The same bare read on a connection of our own, which no event-reader thread shares:
// shows what Qt's reader thread adds to each round trip.
void BM_BareGetImagePrivateConnection(benchmark::State& state) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        state.SkipWithError("cannot open the X display");
        return;
    }
    const xcb_window_t root = RootOf(connection);
    for (auto _ : state) {
        std::free(xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, kRestX, kRestY, 1, 1, ~0u),
            nullptr));
    }
    xcb_disconnect(connection);
}
BENCHMARK(BM_BareGetImagePrivateConnection)->UseRealTime();

}  // namespace
