#include "wayland_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>

#include "output_image.h"
#include "pointer_trail.h"
#include "shm_pixels.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace platform {

using wayland::OutputGeometry;

namespace {

// A capture that keeps failing (an output the compositor cannot read) is not
// asked for again during the same drag.
constexpr int kMaxFailures = 3;
// A whole output's capture takes a frame or two; one that has not come back
// by then (the first after a mode change may never come) is asked again, after
// twice as long each time.
constexpr std::int64_t kWholeCaptureRetry = 300'000'000;
// The pointer samples kept for one capture; a region waiting long for a change
// on the screen forgets its oldest and falls back to every place seen.
constexpr std::size_t kTrailLength = 2048;

// The clock wlroots presents frames by.
std::int64_t Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// An input event's time: milliseconds of the same clock, wrapping as the protocol's do.
std::uint32_t EventTime() { return static_cast<std::uint32_t>(Now() / 1'000'000); }

// The pixels around the pointer that a frame may hold in doubt: up to a
// cursor's size past the cursor's own reach, as shown.
ScreenRect DoubtPatch(const OutputGeometry& geometry, ScreenPoint pointer,
                      const ScreenRect& frame) {
    const int reach = 2 * wayland::kCursorReach;
    return wayland::PhysicalCover(
               geometry, {pointer.x - reach, pointer.y - reach, 2 * reach + 1, 2 * reach + 1})
        .Intersection(frame);
}

// A copy of some of a frame's rows, top first, at `origin` in the frame.
struct FramePatch {
    ScreenPoint origin;
    int width = 0;
    int height = 0;
    std::uint32_t format = 0;
    std::vector<std::uint8_t> bytes;

    [[nodiscard]] wayland::ShmImage Image() const {
        return {bytes, width, height, width * wayland::BytesPerPixel(format), format, false};
    }
};

[[nodiscard]] FramePatch CopyPatch(const wayland::ShmImage& frame, const ScreenRect& patch) {
    FramePatch copy{{patch.x, patch.y}, patch.width, patch.height, frame.format, {}};
    const auto pixelBytes = static_cast<std::size_t>(wayland::BytesPerPixel(frame.format));
    const auto rowBytes = static_cast<std::size_t>(patch.width) * pixelBytes;
    copy.bytes.resize(rowBytes * static_cast<std::size_t>(patch.height));
    for (int y = 0; y < patch.height; ++y) {
        std::memcpy(copy.bytes.data() + rowBytes * static_cast<std::size_t>(y),
                    frame.Row(patch.y + y) + static_cast<std::size_t>(patch.x) * pixelBytes,
                    rowBytes);
    }
    return copy;
}

}  // namespace

// A shared-memory buffer for one frame. The wl_buffer goes with it; its
// mapping too, unless the frame's pixels are kept as an output's image.
struct WaylandCapture::Buffer {
    wl_buffer* buffer = nullptr;
    wayland::PixelMemory memory;
    std::uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;

    [[nodiscard]] bool Fits(std::uint32_t f, int w, int h, int s) const {
        return format == f && width == w && height == h && stride == s;
    }

    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() {
        if (buffer != nullptr) {
            wl_buffer_destroy(buffer);
        }
    }

    static std::unique_ptr<Buffer> Make(wl_shm* shm, std::uint32_t format, int width, int height,
                                        int stride) {
        const std::size_t size =
            static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
        // wl_shm_pool.create takes the size as a signed 32-bit number.
        if (size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
            return nullptr;
        }
        auto made = std::make_unique<Buffer>();
        made->format = format;
        made->width = width;
        made->height = height;
        made->stride = stride;
        const int fd = memfd_create("tintovo-capture", MFD_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            close(fd);
            return nullptr;
        }
        made->memory = wayland::PixelMemory::Adopt(
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), size);
        if (!made->memory.Valid()) {
            close(fd);
            return nullptr;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
        made->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
        wl_shm_pool_destroy(pool);
        close(fd);  // the compositor holds its own copy of the descriptor now
        return made;
    }
};

// One frame asked of the compositor, from the request to ready or failed.
struct WaylandCapture::Capture {
    WaylandCapture* owner = nullptr;
    std::uint32_t outputName = 0;
    zwlr_screencopy_frame_v1* frame = nullptr;
    std::optional<ScreenRect> region;          // in the output's logical pixels; none: all of it
    OutputGeometry geometry;                   // the output as it was when asked
    std::deque<wayland::PointerSample> trail;  // the pointer since just before the request
    ScreenRect pointerSpan;                    // every place in it, and any forgotten
    ScreenRect ownWindows;                     // every place of our floating windows meanwhile
    std::int64_t requested = 0;                // when it was asked for
    std::optional<std::int64_t> presented;     // when the frame was shown, from ready
    std::optional<ScreenRect> cursorShape;     // the cursor's shape when it was asked for
    bool forced = false;                       // copied without waiting for damage
    bool shmOffered = false;
    std::uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool yInverted = false;
    std::unique_ptr<Buffer> buffer;
    bool ready = false;  // filled, waiting for the next read to merge it

    // Where the frame lies among the output's physical pixels as shown: the
    // frame itself is the buffer's, turned a quarter on a turned output.
    [[nodiscard]] ScreenRect Shown() const {
        const ScreenPoint origin =
            region ? wayland::RegionOrigin(geometry, *region) : ScreenPoint{};
        return geometry.Turned() ? ScreenRect{origin.x, origin.y, height, width}
                                 : ScreenRect{origin.x, origin.y, width, height};
    }

    Capture() = default;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    ~Capture() {
        if (frame != nullptr) {
            zwlr_screencopy_frame_v1_destroy(frame);
        }
    }
};

struct WaylandCapture::Output {
    WaylandCapture* owner = nullptr;
    std::uint32_t name = 0;
    wl_output* output = nullptr;
    std::uint32_t version = 0;
    zxdg_output_v1* xdg = nullptr;
    OutputGeometry pending;
    OutputGeometry current;
    int integerScale = 1;  // wl_output.scale: the fallback without xdg-output
    ScreenPoint position;  // wl_output.geometry: likewise
    std::optional<wayland::OutputImage> image;
    std::unique_ptr<Capture> capture;
    // The last capture's buffer, for the next of the same size: the compositor
    // and we then write and read pages already mapped.
    std::unique_ptr<Buffer> spare;
    int failures = 0;
    int wholeRetries = 0;  // whole captures given up on during this drag
    // The last frame left out more than the cursor at rest covers (the pointer
    // moved while it was composed): the next is copied at once, for a pointer
    // now at rest brings no change on the screen.
    bool copyNextAtOnce = false;

    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() {
        capture.reset();
        if (xdg != nullptr) {
            zxdg_output_v1_destroy(xdg);
        }
        if (output != nullptr) {
            if (version >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
                wl_output_release(output);
            } else {
                wl_output_destroy(output);
            }
        }
    }
};

// The pixels around a resting pointer from a frame that may have caught the
// cursor there on its way in, kept in the frame's own format until a frame
// composed with the cursor resting there tells whether they are free of it.
struct WaylandCapture::Doubt {
    std::uint32_t outputName = 0;
    ScreenPoint pointer;  // where the pointer rests, in layout pixels
    ScreenRect patch;     // the output's physical pixels kept
    std::uint32_t format = 0;
    std::vector<std::uint8_t> bytes;  // the patch's rows, top first
    ScreenRect ownCover;              // where our floating windows may show in it

    [[nodiscard]] wayland::ShmImage Image() const {
        return {bytes,  patch.width, patch.height, patch.width * wayland::BytesPerPixel(format),
                format, false};
    }
};

// The protocol's C callbacks, each passing its event on to the object.
struct WaylandCapture::Listeners {
    static void Global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        static_cast<WaylandCapture*>(data)->AddGlobal(name, interface, version);
    }
    static void GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
        static_cast<WaylandCapture*>(data)->RemoveGlobal(name);
    }
    static constexpr wl_registry_listener kRegistry = {Global, GlobalRemove};

    static void FirstSync(void* data, wl_callback* callback, std::uint32_t) {
        wl_callback_destroy(callback);
        static_cast<WaylandCapture*>(data)->SyncDone(1);
    }
    static void SecondSync(void* data, wl_callback* callback, std::uint32_t) {
        wl_callback_destroy(callback);
        static_cast<WaylandCapture*>(data)->SyncDone(2);
    }
    static constexpr wl_callback_listener kFirstSync = {FirstSync};
    static constexpr wl_callback_listener kSecondSync = {SecondSync};

    static void ShmFormat(void*, wl_shm*, std::uint32_t) {}
    static constexpr wl_shm_listener kShm = {ShmFormat};

    static void SeatCapabilities(void*, wl_seat*, std::uint32_t) {}
    static void SeatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener kSeat = {SeatCapabilities, SeatName};

    static void OutputGeometryEvent(void* data, wl_output*, std::int32_t x, std::int32_t y,
                                    std::int32_t, std::int32_t, std::int32_t, const char*,
                                    const char*, std::int32_t transform) {
        auto* output = static_cast<Output*>(data);
        output->position = {x, y};
        output->pending.transform = transform;
    }
    static void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                           std::int32_t height, std::int32_t) {
        auto* output = static_cast<Output*>(data);
        if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
            output->pending.physicalWidth = width;
            output->pending.physicalHeight = height;
        }
        if (output->version < WL_OUTPUT_DONE_SINCE_VERSION) {
            output->owner->OutputDone(*output);
        }
    }
    static void OutputDoneEvent(void* data, wl_output*) {
        auto* output = static_cast<Output*>(data);
        output->owner->OutputDone(*output);
    }
    static void OutputScale(void* data, wl_output*, std::int32_t factor) {
        static_cast<Output*>(data)->integerScale = factor > 0 ? factor : 1;
    }
    static void OutputName(void*, wl_output*, const char*) {}
    static void OutputDescription(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener kOutput = {OutputGeometryEvent, OutputMode,
                                                   OutputDoneEvent,     OutputScale,
                                                   OutputName,          OutputDescription};

    static void LogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        auto* output = static_cast<Output*>(data);
        output->pending.logical.x = x;
        output->pending.logical.y = y;
    }
    static void LogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        auto* output = static_cast<Output*>(data);
        output->pending.logical.width = width;
        output->pending.logical.height = height;
    }
    // Before version 3 xdg-output has its own done; from 3 on wl_output.done
    // closes both.
    static void XdgDone(void* data, zxdg_output_v1*) {
        auto* output = static_cast<Output*>(data);
        output->owner->OutputDone(*output);
    }
    static void XdgName(void*, zxdg_output_v1*, const char*) {}
    static void XdgDescription(void*, zxdg_output_v1*, const char*) {}
    static constexpr zxdg_output_v1_listener kXdgOutput = {LogicalPosition, LogicalSize, XdgDone,
                                                           XdgName, XdgDescription};

    static void FrameBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format,
                            std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
        auto* capture = static_cast<Capture*>(data);
        if (!capture->shmOffered) {
            capture->shmOffered = true;
            capture->format = format;
            capture->width = static_cast<int>(width);
            capture->height = static_cast<int>(height);
            capture->stride = static_cast<int>(stride);
        }
        // Before version 3 no buffer_done follows: this is the only offer.
        if (zwlr_screencopy_frame_v1_get_version(capture->frame) < 3) {
            capture->owner->BufferKnown(*capture);
        }
    }
    static void FrameFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
        static_cast<Capture*>(data)->yInverted =
            (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
    }
    static void FrameReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t secondsHigh,
                           std::uint32_t secondsLow, std::uint32_t nanoseconds) {
        auto* capture = static_cast<Capture*>(data);
        const std::uint64_t seconds = std::uint64_t{secondsHigh} << 32 | secondsLow;
        if (nanoseconds < 1'000'000'000 && seconds < (std::uint64_t{1} << 32)) {
            capture->presented =
                static_cast<std::int64_t>(seconds) * 1'000'000'000 + std::int64_t{nanoseconds};
        }
        capture->owner->CaptureReady(*capture);
    }
    static void FrameFailed(void* data, zwlr_screencopy_frame_v1*) {
        auto* capture = static_cast<Capture*>(data);
        capture->owner->CaptureFailed(*capture);
    }
    static void FrameDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                            std::uint32_t, std::uint32_t) {}
    static void FrameDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                            std::uint32_t) {}
    static void FrameBufferDone(void* data, zwlr_screencopy_frame_v1*) {
        auto* capture = static_cast<Capture*>(data);
        capture->owner->BufferKnown(*capture);
    }
    static constexpr zwlr_screencopy_frame_v1_listener kFrame = {
        FrameBuffer, FrameFlags,  FrameReady,     FrameFailed,
        FrameDamage, FrameDmabuf, FrameBufferDone};
};

WaylandCapture::WaylandCapture(QObject* parent) : QObject(parent) {
    Connect(qgetenv("WAYLAND_DISPLAY"));
}

WaylandCapture::WaylandCapture(const QString& name, QObject* parent) : QObject(parent) {
    Connect(name.toLocal8Bit());
}

WaylandCapture::~WaylandCapture() {
    if (display_ != nullptr) {
        ReleaseAll();
        wl_display_disconnect(display_);
    }
}

void WaylandCapture::Connect(const QByteArray& name) {
    // libwayland would fall back to "wayland-0"; a session that names no
    // compositor has none for us.
    if (name.isEmpty()) {
        return;
    }
    display_ = wl_display_connect(name.constData());
    if (display_ == nullptr) {
        return;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &Listeners::kRegistry, this);
    wl_callback_add_listener(wl_display_sync(display_), &Listeners::kFirstSync, this);

    readable_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, &WaylandCapture::OnReadable);
    writable_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Write, this);
    writable_->setEnabled(false);
    connect(writable_, &QSocketNotifier::activated, this, &WaylandCapture::Flush);
    Flush();
}

bool WaylandCapture::Available() const {
    return display_ != nullptr && initialised_ && shm_ != nullptr && screencopy_ != nullptr;
}

std::vector<OutputGeometry> WaylandCapture::Outputs() const {
    std::vector<OutputGeometry> geometries;
    geometries.reserve(outputs_.size());
    for (const auto& output : outputs_) {
        geometries.push_back(output->current);
    }
    return geometries;
}

bool WaylandCapture::CaptureInFlight() const {
    for (const auto& output : outputs_) {
        if (output->capture != nullptr && !output->capture->ready) {
            return true;
        }
    }
    return false;
}

bool WaylandCapture::WaitForDesktop(int timeoutMs) {
    if (display_ == nullptr) {
        return false;
    }
    Flush();
    pollfd socket{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&socket, 1, std::max(timeoutMs, 0)) <= 0) {
        return false;
    }
    OnReadable();
    return display_ != nullptr;
}

void WaylandCapture::OnReadable() {
    if (display_ == nullptr) {
        return;
    }
    // What the signals below say, gathered while the events are dispatched, so
    // that no slot runs inside libwayland's dispatch.
    const long readyBefore = capturesReady_;
    const bool initialisedBefore = initialised_;
    const std::vector<OutputGeometry> outputsBefore = Outputs();

    bool failed = false;
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            failed = true;
            break;
        }
    }
    if (!failed) {
        // The socket is readable, so this does not wait; a closed socket fails.
        failed = wl_display_read_events(display_) < 0 ||
                 wl_display_dispatch_pending(display_) < 0 || wl_display_get_error(display_) != 0;
    }
    if (failed) {
        Lose();
        return;
    }
    Flush();
    if (display_ == nullptr) {
        return;
    }
    if (!initialisedBefore && initialised_) {
        emit Ready();
    }
    if (outputsBefore != Outputs()) {
        emit OutputsChanged();
    }
    if (capturesReady_ != readyBefore) {
        emit Captured();
    }
}

void WaylandCapture::Flush() {
    if (display_ == nullptr) {
        return;
    }
    if (wl_display_flush(display_) >= 0) {
        writable_->setEnabled(false);
    } else if (errno == EAGAIN) {
        writable_->setEnabled(true);  // the socket is full: go on once it drains
    }
    // Any other failure shows as an error on the next read.
}

void WaylandCapture::Lose() {
    if (display_ == nullptr) {
        return;
    }
    ReleaseAll();
    wl_display_disconnect(display_);
    display_ = nullptr;
    dragging_ = false;
    // Called from their own signal: they go once it has returned.
    readable_->setEnabled(false);
    readable_->deleteLater();
    readable_ = nullptr;
    writable_->setEnabled(false);
    writable_->deleteLater();
    writable_ = nullptr;
    emit Lost();
}

void WaylandCapture::ReleaseAll() {
    outputs_.clear();
    DropVirtualPointer();
    if (pointerManager_ != nullptr) {
        zwlr_virtual_pointer_manager_v1_destroy(pointerManager_);
        pointerManager_ = nullptr;
    }
    if (seat_ != nullptr) {
        wl_seat_destroy(seat_);
        seat_ = nullptr;
    }
    if (screencopy_ != nullptr) {
        zwlr_screencopy_manager_v1_destroy(screencopy_);
        screencopy_ = nullptr;
    }
    if (xdgOutputs_ != nullptr) {
        zxdg_output_manager_v1_destroy(xdgOutputs_);
        xdgOutputs_ = nullptr;
    }
    if (shm_ != nullptr) {
        wl_shm_destroy(shm_);
        shm_ = nullptr;
    }
    if (registry_ != nullptr) {
        wl_registry_destroy(registry_);
        registry_ = nullptr;
    }
}

void WaylandCapture::AddGlobal(std::uint32_t name, const char* interface, std::uint32_t version) {
    auto bind = [&](const wl_interface* kind, std::uint32_t highest) {
        return wl_registry_bind(registry_, name, kind, std::min(version, highest));
    };
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && shm_ == nullptr) {
        shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        wl_shm_add_listener(shm_, &Listeners::kShm, this);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<Output>();
        output->owner = this;
        output->name = name;
        output->version = std::min(version, 4u);
        output->output = static_cast<wl_output*>(bind(&wl_output_interface, 4));
        wl_output_add_listener(output->output, &Listeners::kOutput, output.get());
        WatchXdgOutput(*output);
        outputs_.push_back(std::move(output));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
               xdgOutputs_ == nullptr) {
        xdgOutputs_ =
            static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
        for (const auto& output : outputs_) {
            WatchXdgOutput(*output);
        }
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
               screencopy_ == nullptr) {
        screencopyVersion_ = std::min(version, 3u);
        screencopyName_ = name;
        screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(
            bind(&zwlr_screencopy_manager_v1_interface, 3));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat_ == nullptr) {
        // The first seat: the one XWayland follows on a single-seat desktop.
        seatName_ = name;
        seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
        wl_seat_add_listener(seat_, &Listeners::kSeat, this);
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0 &&
               pointerManager_ == nullptr) {
        pointerManagerName_ = name;
        pointerManager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
            bind(&zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

void WaylandCapture::RemoveGlobal(std::uint32_t name) {
    if (screencopy_ != nullptr && name == screencopyName_) {
        EndDrag();
        zwlr_screencopy_manager_v1_destroy(screencopy_);
        screencopy_ = nullptr;
        return;
    }
    if (pointerManager_ != nullptr && name == pointerManagerName_) {
        DropVirtualPointer();
        zwlr_virtual_pointer_manager_v1_destroy(pointerManager_);
        pointerManager_ = nullptr;
        return;
    }
    if (seat_ != nullptr && name == seatName_) {
        DropVirtualPointer();  // it belonged to that seat
        wl_seat_destroy(seat_);
        seat_ = nullptr;
        return;
    }
    std::erase_if(outputs_, [name](const auto& output) { return output->name == name; });
}

void WaylandCapture::WatchXdgOutput(Output& output) {
    if (xdgOutputs_ == nullptr || output.xdg != nullptr) {
        return;
    }
    output.xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, output.output);
    zxdg_output_v1_add_listener(output.xdg, &Listeners::kXdgOutput, &output);
}

void WaylandCapture::OutputDone(Output& output) {
    OutputGeometry next = output.pending;
    if (output.xdg == nullptr) {
        // No xdg-output: the layout is wl_output's position and the mode over
        // its whole scale, which is right for every integer scale.
        next.logical = {output.position.x, output.position.y,
                        next.physicalWidth / output.integerScale,
                        next.physicalHeight / output.integerScale};
    }
    if (next == output.current) {
        return;
    }
    output.current = next;
    // Its pixels are somewhere else now: start again.
    if (doubt_ != nullptr && doubt_->outputName == output.name) {
        doubt_.reset();
    }
    output.capture.reset();
    output.image.reset();
    output.failures = 0;
    if (dragging_) {
        CaptureWhole(output);
        Flush();
    }
}

void WaylandCapture::SyncDone(int stage) {
    if (stage == 1) {
        // Every global is bound; one more round trip brings what each output says.
        wl_callback_add_listener(wl_display_sync(display_), &Listeners::kSecondSync, this);
    } else {
        initialised_ = true;
    }
}

void WaylandCapture::BeginDrag(ScreenPoint pointer) {
    EndDrag();
    if (!Available()) {
        return;
    }
    dragging_ = true;
    pointer_ = {Now(), pointer};
    dragBegan_ = pointer_.nanoseconds;
    for (const auto& output : outputs_) {
        CaptureWhole(*output);
    }
    Flush();
}

void WaylandCapture::EndDrag() {
    dragging_ = false;
    doubt_.reset();
    for (const auto& output : outputs_) {
        output->capture.reset();
        output->image.reset();
        output->spare.reset();
        output->failures = 0;
        output->wholeRetries = 0;
    }
    Flush();
}

bool WaylandCapture::CanMovePointer() const {
    return display_ != nullptr && initialised_ && seat_ != nullptr && pointerManager_ != nullptr;
}

void WaylandCapture::MovePointerBy(int dx, int dy) {
    if (!CanMovePointer() || (dx == 0 && dy == 0)) {
        return;
    }
    if (virtualPointer_ == nullptr) {
        virtualPointer_ =
            zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager_, seat_);
    }
    zwlr_virtual_pointer_v1_motion(virtualPointer_, EventTime(), wl_fixed_from_int(dx),
                                   wl_fixed_from_int(dy));
    zwlr_virtual_pointer_v1_frame(virtualPointer_);
    Flush();
}

void WaylandCapture::DropVirtualPointer() {
    if (virtualPointer_ != nullptr) {
        zwlr_virtual_pointer_v1_destroy(virtualPointer_);
        virtualPointer_ = nullptr;
    }
}

CapturedSample WaylandCapture::Read(ScreenPoint pointer) {
    if (!Available()) {
        return {};
    }
    pointer_ = {Now(), pointer};
    const ScreenRect here{pointer.x, pointer.y, 1, 1};
    for (const auto& output : outputs_) {
        if (output->capture != nullptr) {
            Capture& capture = *output->capture;
            capture.pointerSpan = capture.pointerSpan.United(here);
            capture.trail.push_back(pointer_);
            if (capture.trail.size() > kTrailLength) {
                capture.trail.pop_front();
            }
            if (capture.ready) {
                MergeReady(*output);
            }
        }
    }
    if (dragging_) {
        CaptureAround(pointer);
        Flush();
    }
    if (!PointerPlaceKnown(pointer)) {
        CapturedSample unknown;
        unknown.status = CapturedSample::Status::Unplaced;
        unknown.area = PixelArea::Unread(pointer);
        return unknown;
    }
    return Peek(pointer);
}

bool WaylandCapture::PointerPlaceKnown(ScreenPoint pointer) const {
    return wayland::PointerPlaceKnown(Outputs(), pointer);
}

void WaylandCapture::OwnWindowsAt(const ScreenRect& place) {
    const std::int64_t now = Now();
    if (ownWindows_.empty() || ownWindows_.back().second != place) {
        ownWindows_.emplace_back(now, place);
    }
    while (ownWindows_.size() > 1 && ownWindows_[1].first < now - kOwnWindowLag) {
        ownWindows_.pop_front();
    }
    if (place.Empty()) {
        return;
    }
    for (const auto& output : outputs_) {
        if (output->capture != nullptr) {
            ScreenRect& span = output->capture->ownWindows;
            span = span.Empty() ? place : span.United(place);
        }
    }
}

ScreenRect WaylandCapture::OwnWindowsSince(std::int64_t since) const {
    ScreenRect span;
    for (std::size_t i = 0; i < ownWindows_.size(); ++i) {
        const bool current = i + 1 == ownWindows_.size() || ownWindows_[i + 1].first >= since;
        const ScreenRect& place = ownWindows_[i].second;
        if (current && !place.Empty()) {
            span = span.Empty() ? place : span.United(place);
        }
    }
    return span;
}

CapturedSample WaylandCapture::Peek(ScreenPoint at) const {
    if (!Available()) {
        return {};
    }
    const std::vector<OutputGeometry> geometries = Outputs();
    const std::optional<wayland::OutputPixel> mapped = wayland::MapToOutput(geometries, at);
    CapturedSample sample;
    sample.area = PixelArea::Unread(at);
    if (!mapped) {
        sample.status = CapturedSample::Status::OffOutputs;
        return sample;
    }
    const Output& output = *outputs_[static_cast<std::size_t>(mapped->output)];
    sample.status = CapturedSample::Status::NotCaptured;
    if (!output.image) {
        return sample;
    }
    sample.area = output.image->AreaAround(geometries[static_cast<std::size_t>(mapped->output)],
                                           mapped->shown, at);
    sample.colour = output.image->At(mapped->pixel);
    if (sample.colour != kInvalidPixel) {
        sample.status = CapturedSample::Status::Read;
    }
    return sample;
}

void WaylandCapture::CaptureWhole(Output& output) {
    if (output.capture == nullptr && output.failures < kMaxFailures && output.current.Readable()) {
        StartCapture(output, std::nullopt);
    }
}

void WaylandCapture::CaptureAround(ScreenPoint pointer) {
    const ScreenRect around{pointer.x - kRegionReach, pointer.y - kRegionReach,
                            2 * kRegionReach + 1, 2 * kRegionReach + 1};
    const std::int64_t now = Now();
    for (const auto& output : outputs_) {
        const Capture* asked = output->capture.get();
        // Each retry waits twice as long: a compositor may take longer than
        // the first wait to copy a large output, and cancelling that copy
        // each time would never read it.
        const std::int64_t wait = kWholeCaptureRetry << std::min(output->wholeRetries, 5);
        if (asked != nullptr && !asked->region && !asked->ready && now - asked->requested > wait) {
            output->capture.reset();
            ++output->wholeRetries;
        }
        if (!output->image) {
            CaptureWhole(*output);  // its first capture failed or has not been asked
            continue;
        }
        if (output->capture != nullptr || output->failures >= kMaxFailures) {
            continue;
        }
        const ScreenRect region = wayland::CaptureRegion(output->current, around);
        if (!region.Empty()) {
            StartCapture(*output, region);
        }
    }
}

void WaylandCapture::StartCapture(Output& output, std::optional<ScreenRect> region) {
    auto capture = std::make_unique<Capture>();
    capture->owner = this;
    capture->outputName = output.name;
    capture->region = region;
    capture->geometry = output.current;
    capture->requested = Now();
    capture->trail.push_back(pointer_);
    capture->pointerSpan = {pointer_.at.x, pointer_.at.y, 1, 1};
    capture->ownWindows = OwnWindowsSince(capture->requested - kOwnWindowLag);
    capture->cursorShape = CursorShapeNow();
    // A pixel in doubt under a resting pointer, or a path left out: nothing on
    // the screen may change to bring a region waiting for damage.
    capture->forced = region && (doubt_ != nullptr || output.copyNextAtOnce);
    output.copyNextAtOnce = false;
    // The cursor is left out where the compositor can (overlay_cursor 0); a
    // cursor drawn in software is in the frame all the same.
    if (region) {
        capture->frame = zwlr_screencopy_manager_v1_capture_output_region(
            screencopy_, 0, output.output, region->x, region->y, region->width, region->height);
    } else {
        capture->frame = zwlr_screencopy_manager_v1_capture_output(screencopy_, 0, output.output);
    }
    zwlr_screencopy_frame_v1_add_listener(capture->frame, &Listeners::kFrame, capture.get());
    output.capture = std::move(capture);
}

WaylandCapture::Output* WaylandCapture::OutputOf(const Capture& capture) const {
    for (const auto& output : outputs_) {
        if (output->name == capture.outputName) {
            return output.get();
        }
    }
    return nullptr;
}

void WaylandCapture::BufferKnown(Capture& capture) {
    if (capture.buffer != nullptr) {
        return;
    }
    if (!capture.shmOffered || wayland::BytesPerPixel(capture.format) == 0 || capture.width <= 0 ||
        capture.height <= 0 ||
        std::int64_t{capture.stride} <
            std::int64_t{capture.width} * wayland::BytesPerPixel(capture.format)) {
        CaptureFailed(capture);  // no buffer of ours can hold it
        return;
    }
    Output* output = OutputOf(capture);
    if (output != nullptr && output->spare != nullptr &&
        output->spare->Fits(capture.format, capture.width, capture.height, capture.stride)) {
        capture.buffer = std::move(output->spare);
    } else {
        capture.buffer =
            Buffer::Make(shm_, capture.format, capture.width, capture.height, capture.stride);
    }
    if (capture.buffer == nullptr) {
        CaptureFailed(capture);
        return;
    }
    // A region waits for a change on the output, so a drag at rest costs the
    // compositor nothing; the first capture is taken straight away.
    if (capture.region && screencopyVersion_ >= 2 && !capture.forced) {
        zwlr_screencopy_frame_v1_copy_with_damage(capture.frame, capture.buffer->buffer);
    } else {
        zwlr_screencopy_frame_v1_copy(capture.frame, capture.buffer->buffer);
    }
}

void WaylandCapture::CaptureReady(Capture& capture) {
    Output* output = OutputOf(capture);
    if (output == nullptr || output->capture.get() != &capture) {
        return;
    }
    const OutputGeometry& geometry = capture.geometry;
    bool fits = geometry == output->current;
    if (capture.region) {
        const ScreenRect shown = capture.Shown();
        const double expected = capture.region->width * wayland::ScaleOf(geometry).Value();
        fits = fits && std::abs(shown.width - expected) <= 1.0 &&
               shown.Right() <= geometry.ShownWidth() && shown.Bottom() <= geometry.ShownHeight();
    } else {
        fits = fits && capture.width == geometry.physicalWidth &&
               capture.height == geometry.physicalHeight;
    }
    if (!fits) {
        CaptureFailed(capture);
        return;
    }
    // Merged at the next read, which brings where the pointer is after the
    // frame was made.
    capture.ready = true;
    ++capturesReady_;
}

void WaylandCapture::MergeReady(Output& output) {
    Capture& capture = *output.capture;
    const wayland::ShmImage frame{{capture.buffer->memory.Data(), capture.buffer->memory.Size()},
                                  capture.width,
                                  capture.height,
                                  capture.stride,
                                  capture.format,
                                  capture.yInverted};
    const OutputGeometry& geometry = capture.geometry;
    // The frame holds the output's buffer, untransformed.
    const ScreenPoint origin =
        capture.region ? wayland::RegionInBuffer(geometry, *capture.region) : ScreenPoint{0, 0};
    // Around where the pointer was while the frame was composed, the frame may
    // hold the cursor: those pixels stay as they were. A cursor whose shape
    // changed meanwhile may show either shape.
    const std::vector<wayland::PointerSample> trail(capture.trail.begin(), capture.trail.end());
    const ScreenRect span =
        wayland::CursorSpan(trail, capture.requested, capture.presented, capture.pointerSpan);
    std::optional<ScreenRect> shape = capture.cursorShape;
    if (shape) {
        const std::optional<ScreenRect> now = CursorShapeNow();
        shape = now ? std::optional<ScreenRect>(shape->United(*now)) : std::nullopt;
    }
    const bool filtered = wayland::ScaleOf(geometry) != wayland::Scale{1, 1};
    const ScreenRect cursor = wayland::CursorCover(span, shape, filtered);
    // Our floating windows likewise, with a pixel's margin for a scale's filtering.
    const ScreenRect& own = capture.ownWindows;
    const ScreenRect ownCover =
        own.Empty() ? ScreenRect{}
                    : wayland::PhysicalCover(geometry,
                                             {own.x - 1, own.y - 1, own.width + 2, own.height + 2});
    const ScreenRect keep[] = {
        wayland::ToBuffer(geometry, wayland::PhysicalCover(geometry, cursor)),
        wayland::ToBuffer(geometry, ownCover)};
    // The first frame is decoded where it lies, so what settling a doubt
    // compares with later is copied from it first: the pixels near the pointer.
    std::optional<FramePatch> firstFrameNearPointer;
    if (!output.image && !capture.region) {
        // A doubt is kept on an output shown as its buffer lies only.
        const ScreenRect patch =
            geometry.transform == wayland::kNormal
                ? DoubtPatch(geometry, pointer_.at, {0, 0, frame.width, frame.height})
                : ScreenRect{};
        if (!patch.Empty()) {
            firstFrameNearPointer = CopyPatch(frame, patch);
        }
        // The first frame becomes the image where it lies: no second copy of
        // the output, and no buffer of its size left over for regions.
        output.image =
            wayland::OutputImage::InPlace(std::move(capture.buffer->memory), frame, keep);
    }
    if (!output.image) {
        output.image.emplace(geometry.physicalWidth, geometry.physicalHeight);
        output.image->MergeExcept(frame, origin, keep);
    } else if (capture.buffer->memory.Valid()) {
        output.image->MergeExcept(frame, origin, keep);
    }
    // A frame asked for before the drag's cursor was known left out all the
    // cursor may reach: the next may leave out less.
    output.copyNextAtOnce =
        span.width > 1 || span.height > 1 ||
        (!shape && cursorShape_ && capture.requested - dragBegan_ < kOwnWindowLag);
    if (firstFrameNearPointer) {
        SettleDoubt(output, capture, firstFrameNearPointer->Image(), firstFrameNearPointer->origin,
                    span, shape, ownCover);
    } else if (capture.buffer->memory.Valid()) {
        SettleDoubt(output, capture, frame, origin, span, shape, ownCover);
    }
    output.failures = 0;
    ++capturesDone_;
    if (capture.region) {
        output.spare = std::move(capture.buffer);
    }
    output.capture.reset();
}

std::optional<ScreenRect> WaylandCapture::CursorShapeNow() const {
    if (!cursorShape_ || Now() - dragBegan_ < kOwnWindowLag) {
        return std::nullopt;
    }
    return cursorShape_();
}

void WaylandCapture::SettleDoubt(Output& output, const Capture& capture,
                                 const wayland::ShmImage& frame, ScreenPoint origin,
                                 const ScreenRect& span, const std::optional<ScreenRect>& shape,
                                 const ScreenRect& ownCover) {
    const ScreenPoint here = pointer_.at;
    if (doubt_ != nullptr && (doubt_->outputName != output.name || doubt_->pointer != here)) {
        doubt_.reset();  // the pointer has moved on: frames read its old place again
    }
    const OutputGeometry& geometry = capture.geometry;
    if (geometry.transform != wayland::kNormal) {
        // Its patches would need turning into the buffer's orientation: a pixel
        // in doubt there waits for the pointer to move off it.
        doubt_.reset();
        return;
    }
    const std::optional<wayland::OutputPixel> mapped =
        wayland::MapToOutput(std::span<const OutputGeometry>(&geometry, 1), here);
    if (!mapped || output.image->At(mapped->pixel) != kInvalidPixel) {
        doubt_.reset();  // not on this output, or known already
        return;
    }
    const ScreenRect frameRect{origin.x, origin.y, frame.width, frame.height};
    const bool restsHere = span == ScreenRect{here.x, here.y, 1, 1};
    if (!restsHere) {
        if (doubt_ != nullptr) {
            return;  // the older frame stays in doubt
        }
        // The cursor may have been here or anywhere on its way in: keep this
        // frame's pixels around the pointer until a frame with it resting here
        // tells. They reach a cursor's size past the cursor's own pixels.
        const ScreenRect patch = DoubtPatch(geometry, here, frameRect);
        if (patch.Empty()) {
            return;
        }
        auto doubt = std::make_unique<Doubt>();
        doubt->outputName = output.name;
        doubt->pointer = here;
        doubt->patch = patch;
        doubt->format = frame.format;
        doubt->ownCover = ownCover;
        const auto rowBytes = static_cast<std::size_t>(patch.width) *
                              static_cast<std::size_t>(wayland::BytesPerPixel(frame.format));
        doubt->bytes.resize(rowBytes * static_cast<std::size_t>(patch.height));
        for (int y = 0; y < patch.height; ++y) {
            const std::uint8_t* row =
                frame.Row(patch.y + y - origin.y) +
                static_cast<std::size_t>(patch.x - origin.x) *
                    static_cast<std::size_t>(wayland::BytesPerPixel(frame.format));
            std::memcpy(doubt->bytes.data() + rowBytes * static_cast<std::size_t>(y), row,
                        rowBytes);
        }
        doubt_ = std::move(doubt);
        return;
    }
    if (doubt_ == nullptr) {
        return;
    }
    // This frame holds the cursor resting here: the doubt is settled one way or
    // the other.
    if (!shape && cursorShape_ && capture.requested - dragBegan_ < kOwnWindowLag) {
        return;  // the drag's cursor may not have been drawn yet: a later region tells
    }
    const std::unique_ptr<Doubt> doubt = std::move(doubt_);
    if (!shape || !frameRect.Contains(doubt->patch)) {
        return;
    }
    const ScreenRect& patch = doubt->patch;
    const bool filtered = wayland::ScaleOf(geometry) != wayland::Scale{1, 1};
    const ScreenRect cover = wayland::PhysicalCover(
        geometry, wayland::CursorCover({here.x, here.y, 1, 1}, shape, filtered));
    const ScreenRect underCursor{cover.x - patch.x, cover.y - patch.y, cover.width, cover.height};
    const wayland::ShmImage older = doubt->Image();
    const auto count =
        static_cast<std::size_t>(patch.width) * static_cast<std::size_t>(patch.height);
    std::vector<colour::ColorValue> olderPixels(count);
    std::vector<colour::ColorValue> restingPixels(count);
    for (int y = 0; y < patch.height; ++y) {
        for (int x = 0; x < patch.width; ++x) {
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(patch.width) +
                static_cast<std::size_t>(x);
            olderPixels[i] = older.At(x, y);
            restingPixels[i] = frame.At(patch.x + x - origin.x, patch.y + y - origin.y);
        }
    }
    // Our floating windows (the magnifier beside the pointer) in either frame.
    auto inPatch = [&](const ScreenRect& r) {
        return r.Empty() ? ScreenRect{}
                         : ScreenRect{r.x - patch.x, r.y - patch.y, r.width, r.height};
    };
    const ScreenRect ours[] = {inPatch(doubt->ownCover), inPatch(ownCover)};
    if (!wayland::ShowsNoCursor(olderPixels, restingPixels, patch.width,
                                underCursor.Intersection({0, 0, patch.width, patch.height}),
                                ours)) {
        return;
    }
    const ScreenRect keep[] = {doubt->ownCover, ownCover};
    output.image->MergeExcept(older, {patch.x, patch.y}, keep);
}

void WaylandCapture::CaptureFailed(Capture& capture) {
    Output* output = OutputOf(capture);
    ++capturesFailed_;
    if (output != nullptr && output->capture.get() == &capture) {
        ++output->failures;
        output->capture.reset();
    }
}

}  // namespace platform
