// What one pick tick costs on a real X server, next to the X round trips it is
// made of. Run through run-with-xvfb so that Qt is on xcb. Every measurement is
// wall time: a round trip spends most of it asleep, waiting for the server.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QTest>
#include <cstdlib>

#include "platform/x11_screen.h"
#include "window/form1.h"

namespace {

// A pixel on the bare root, well away from the window.
constexpr int kRestX = 700;
constexpr int kRestY = 600;

xcb_connection_t* QtConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

xcb_window_t RootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Form1 on the X server with the pointer resting on one pixel, already picked once,
// so that later ticks find nothing to write.
struct StillPick {
    StillPick() {
        xcb_connection_t* connection = QtConnection();
        xcb_warp_pointer(connection, XCB_NONE, RootOf(connection), 0, 0, 0, 0, kRestX, kRestY);
        xcb_flush(connection);
        form.show();
        (void)QTest::qWaitForWindowExposed(&form);
        form.UpdateRelated = false;
        form.SampleScreen();
        QTest::qWait(50);  // let the first tick's repaint go out
    }
    platform::X11Screen screen;
    Form1 form{screen};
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
        const platform::ScreenPoint at = pick.screen.GetCursorPos();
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
