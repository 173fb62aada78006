// What reading a wlroots desktop's screen costs, on a real headless sway: run
// through tests/wayland/run-with-sway (its --resolution and --scale pick the
// output). The synchronous read from the still image, beside the X pointer
// query that the tick makes anyway under XWayland; a whole-output capture
// through the module, from BeginDrag to its answer in the event loop; and as
// floors, bare wlr-screencopy captures of an 11 x 11 region and of the whole
// output on a connection of their own, waiting on the socket.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "bare_wayland.h"
#include "platform/wayland/wayland_capture.h"

namespace {

using platform::CapturedSample;
using platform::ScreenPoint;
using platform::WaylandCapture;
using Clock = std::chrono::steady_clock;

// The module, initialised, with the first output's geometry as the label.
struct Module {
    Module() {
        while (!capture.Initialised() && capture.Connected()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QObject::connect(&capture, &WaylandCapture::Captured, [this] { ++answers; });
    }
    [[nodiscard]] std::optional<QString> Problem() const {
        if (!capture.Available()) return QString("needs a wlroots compositor with screencopy");
        if (capture.Outputs().empty()) return QString("no output");
        return std::nullopt;
    }
    [[nodiscard]] std::string Label() const {
        const auto output = capture.Outputs().front();
        const auto scale = platform::wayland::ScaleOf(output);
        return QString("%1x%2 physical, scale %3")
            .arg(output.physicalWidth)
            .arg(output.physicalHeight)
            .arg(scale.Value())
            .toStdString();
    }
    // Starts a drag and waits for its first whole-output capture.
    void BeginAndWait(ScreenPoint at) {
        const long before = answers;
        capture.BeginDrag(at);
        while (answers == before && capture.Available()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        (void)capture.Read(at);  // merges it
    }
    [[nodiscard]] ScreenPoint Middle() const {
        const auto r = capture.Outputs().front().logical;
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    WaylandCapture capture;
    long answers = 0;
};

bool Usable(benchmark::State& state, const Module& module) {
    if (const auto problem = module.Problem()) {
        state.SkipWithError(problem->toStdString().c_str());
        return false;
    }
    state.SetLabel(module.Label());
    return true;
}

// a. The synchronous read from the still image: the pixel and its 11 x 11 area.
void BM_PeekStillImage(benchmark::State& state) {
    Module module;
    if (!Usable(state, module)) return;
    const ScreenPoint at{module.Middle().x + 100, module.Middle().y};  // away from the cursor
    module.BeginAndWait(module.Middle());
    if (module.capture.Peek(at).status != CapturedSample::Status::Read) {
        state.SkipWithError("the still image holds no pixel there");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(module.capture.Peek(at));
    }
}
BENCHMARK(BM_PeekStillImage)->UseRealTime();

// a2. Read as the tick calls it during a drag with the pointer at rest: the
// pointer's trail, the region capture already on its way, and the read.
void BM_ReadDuringDragAtRest(benchmark::State& state) {
    Module module;
    if (!Usable(state, module)) return;
    const ScreenPoint at = module.Middle();
    module.BeginAndWait(at);
    (void)module.capture.Read(at);  // asks for the region around it
    for (auto _ : state) {
        benchmark::DoNotOptimize(module.capture.Read(at));
    }
}
BENCHMARK(BM_ReadDuringDragAtRest)->UseRealTime();

// b. The round trip that the tick makes anyway: where X has the pointer.
void BM_XWaylandQueryPointer(benchmark::State& state) {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x) != 0) {
        state.SkipWithError("no X display");
        xcb_disconnect(x);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    for (auto _ : state) {
        std::free(xcb_query_pointer_reply(x, xcb_query_pointer(x, root), nullptr));
    }
    xcb_disconnect(x);
}
BENCHMARK(BM_XWaylandQueryPointer)->UseRealTime();

// Waits `ms` milliseconds, the event loop running, so that a capture is not
// asked for right after the last frame.
void Pause(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        usleep(200);
    }
}

// c. BeginDrag until the whole output's capture is back in the event loop and
// merged; the argument is a pause before each, in milliseconds.
void BM_ModuleWholeOutputCapture(benchmark::State& state) {
    Module module;
    if (!Usable(state, module)) return;
    for (auto _ : state) {
        module.capture.EndDrag();
        Pause(static_cast<int>(state.range(0)));
        const auto start = Clock::now();
        module.BeginAndWait(module.Middle());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    module.capture.EndDrag();
}
BENCHMARK(BM_ModuleWholeOutputCapture)->UseManualTime()->Iterations(60)->Arg(0)->Arg(5);

void BareCapture(benchmark::State& state, std::optional<platform::ScreenRect> region) {
    Module module;  // for the label
    if (!Usable(state, module)) return;
    bench::BareWayland bare;  // the floor: bare screencopy on a connection of its own
    if (!bare.CanCapture()) {
        state.SkipWithError("no screencopy");
        return;
    }
    const auto pause = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(pause);
        state.ResumeTiming();
        if (!(region ? bare.Capture(region->x, region->y, region->width, region->height)
                     : bare.CaptureWhole())) {
            state.SkipWithError("a capture failed");
            return;
        }
    }
}

// d. An 11 x 11 region, back to back (one output frame each) or 5 ms after the last.
void BM_BareRegion11(benchmark::State& state) {
    BareCapture(state, platform::ScreenRect{100, 100, 11, 11});
}
BENCHMARK(BM_BareRegion11)->UseRealTime()->Iterations(60)->Arg(0)->Arg(5);

// e. The whole output, likewise.
void BM_BareWholeOutput(benchmark::State& state) { BareCapture(state, std::nullopt); }
BENCHMARK(BM_BareWholeOutput)->UseRealTime()->Iterations(60)->Arg(0)->Arg(5);

}  // namespace
