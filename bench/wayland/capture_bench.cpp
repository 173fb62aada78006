// What reading a wlroots desktop's screen costs, on a real headless sway: run
// through tests/wayland/run-with-sway (its --resolution and --scale pick the
// output). The synchronous read from the still image, beside the X pointer
// query that the tick makes anyway under XWayland; a whole-output capture
// through the module, from BeginDrag to its answer in the event loop; and as
// floors, bare wlr-screencopy captures of an 11 x 11 region and of the whole
// output on a connection of their own, waiting on the socket.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/wayland/wayland_capture.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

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

// The floor: bare screencopy on a connection of its own, one frame at a time.
class BareScreencopy {
public:
    BareScreencopy() {
        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr) return;
        wl_registry* registry = wl_display_get_registry(display_);
        wl_registry_add_listener(registry, &kRegistry, this);
        wl_display_roundtrip(display_);
        wl_display_roundtrip(display_);
        wl_registry_destroy(registry);
    }
    ~BareScreencopy() {
        if (display_ != nullptr) wl_display_disconnect(display_);
    }
    BareScreencopy(const BareScreencopy&) = delete;
    BareScreencopy& operator=(const BareScreencopy&) = delete;
    [[nodiscard]] bool Usable() const {
        return shm_ != nullptr && output_ != nullptr && manager_ != nullptr;
    }

    // One capture, the whole output or a region in its logical pixels; true once it is copied.
    bool Capture(std::optional<platform::ScreenRect> region) {
        Frame frame;
        frame.proxy =
            region ? zwlr_screencopy_manager_v1_capture_output_region(
                         manager_, 0, output_, region->x, region->y, region->width, region->height)
                   : zwlr_screencopy_manager_v1_capture_output(manager_, 0, output_);
        zwlr_screencopy_frame_v1_add_listener(frame.proxy, &kFrame, &frame);
        while (!frame.described && !frame.failed && wl_display_dispatch(display_) >= 0) {
        }
        if (frame.failed || !frame.described) return false;
        const std::size_t size = std::size_t{frame.stride} * frame.height;
        // The buffer is kept while the size stays, as a capture loop would.
        if (size != bufferSize_) {
            FreeBuffer();
            const int fd = memfd_create("bench-capture", MFD_CLOEXEC);
            if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
            data_ = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(size));
            buffer_ =
                wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(frame.width),
                                          static_cast<std::int32_t>(frame.height),
                                          static_cast<std::int32_t>(frame.stride), frame.format);
            wl_shm_pool_destroy(pool);
            close(fd);
            bufferSize_ = size;
        }
        zwlr_screencopy_frame_v1_copy(frame.proxy, buffer_);
        while (!frame.ready && !frame.failed && wl_display_dispatch(display_) >= 0) {
        }
        zwlr_screencopy_frame_v1_destroy(frame.proxy);
        return frame.ready;
    }

private:
    struct Frame {
        zwlr_screencopy_frame_v1* proxy = nullptr;
        std::uint32_t format = 0, width = 0, height = 0, stride = 0;
        bool described = false, ready = false, failed = false;
    };
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version) {
        auto* self = static_cast<BareScreencopy*>(data);
        if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            self->shm_ =
                static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, wl_output_interface.name) == 0 && !self->output_) {
            self->output_ =
                static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
        } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
            self->manager_ = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_screencopy_manager_v1_interface, std::min(version, 3u)));
        }
    }
    static void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};

    static void OnBuffer(void* data, zwlr_screencopy_frame_v1* proxy, std::uint32_t format,
                         std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
        auto* f = static_cast<Frame*>(data);
        f->format = format, f->width = width, f->height = height, f->stride = stride;
        if (zwlr_screencopy_frame_v1_get_version(proxy) < 3) f->described = true;
    }
    static void OnFlags(void*, zwlr_screencopy_frame_v1*, std::uint32_t) {}
    static void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                        std::uint32_t) {
        static_cast<Frame*>(data)->ready = true;
    }
    static void OnFailed(void* data, zwlr_screencopy_frame_v1*) {
        static_cast<Frame*>(data)->failed = true;
    }
    static void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                         std::uint32_t, std::uint32_t) {}
    static void OnDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                         std::uint32_t) {}
    static void OnBufferDone(void* data, zwlr_screencopy_frame_v1*) {
        static_cast<Frame*>(data)->described = true;
    }
    static constexpr zwlr_screencopy_frame_v1_listener kFrame = {
        OnBuffer, OnFlags, OnReady, OnFailed, OnDamage, OnDmabuf, OnBufferDone};

    void FreeBuffer() {
        if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
        if (data_ != nullptr) munmap(data_, bufferSize_);
        buffer_ = nullptr, data_ = nullptr, bufferSize_ = 0;
    }

    wl_display* display_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_output* output_ = nullptr;
    zwlr_screencopy_manager_v1* manager_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    void* data_ = nullptr;
    std::size_t bufferSize_ = 0;
};

void BareCapture(benchmark::State& state, std::optional<platform::ScreenRect> region) {
    Module module;  // for the label
    if (!Usable(state, module)) return;
    BareScreencopy bare;
    if (!bare.Usable()) {
        state.SkipWithError("no screencopy");
        return;
    }
    const auto pause = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(pause);
        state.ResumeTiming();
        if (!bare.Capture(region)) {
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
