/*
 * Reads the screen over wlr-screencopy into one shared-memory buffer and sends virtual pointer
 * input, all on a private Wayland connection. The constructor binds the globals that OnGlobal
 * recognises; the capture and pointer methods use those proxies unchecked, so CanCapture or
 * CanPoint has to be true first. Both capture calls hand a new frame object to Copy, which
 * dispatches events until the frame is described, has Buffer provide matching memory, then
 * dispatches again until the pixels are in. The listeners in Frame only record values and flags,
 * and Copy's loops test them.
 */
#include "bare_wayland.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace bench {

namespace {

// Milliseconds cut to the protocol's 32 bits, so the value wraps after about 49.7 days. For
// example, 5 s and 250,000,000 ns give 5250.
std::uint32_t EventTime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1'000'000);
}

}  // namespace

// Lives on Copy's stack and is reached through the listener's data pointer, so the proxy must be
// destroyed before Copy returns.
struct BareWayland::Frame {
    std::uint32_t format = 0, width = 0, height = 0, stride = 0;
    std::int64_t presented = 0;
    bool described = false, ready = false, failed = false;

    static void OnBuffer(void* data, zwlr_screencopy_frame_v1* proxy, std::uint32_t format,
                         std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
        auto* f = static_cast<Frame*>(data);
        f->format = format, f->width = width, f->height = height, f->stride = stride;
        // Screencopy before version 3 has no buffer_done event, so this event alone completes the
        // description; from version 3 on, OnBufferDone does.
        if (zwlr_screencopy_frame_v1_get_version(proxy) < 3) f->described = true;
    }
    static void OnFlags(void*, zwlr_screencopy_frame_v1*, std::uint32_t) {}
    static void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t secondsHigh,
                        std::uint32_t secondsLow, std::uint32_t nanoseconds) {
        auto* f = static_cast<Frame*>(data);
        // The seconds arrive as two 32-bit halves, widened before the shift so that the high one
        // isn't lost: high 1 and low 5 give 4294967301.
        const std::uint64_t seconds = std::uint64_t{secondsHigh} << 32 | secondsLow;
        f->presented = static_cast<std::int64_t>(seconds) * 1'000'000'000 + nanoseconds;
        f->ready = true;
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
    // Entries follow the protocol's event order. Ignored events still need a handler, because
    // libwayland aborts on an event whose listener entry is null.
    static constexpr zwlr_screencopy_frame_v1_listener kListener = {
        OnBuffer, OnFlags, OnReady, OnFailed, OnDamage, OnDmabuf, OnBufferDone};
};

BareWayland::BareWayland() {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) return;
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &kRegistry, this);
    // Once this returns, OnGlobal has run for the globals announced at connection.
    wl_display_roundtrip(display_);
    wl_registry_destroy(registry);
    // Done after the round trip, since the manager and the seat can be announced in either order.
    if (pointerManager_ != nullptr && seat_ != nullptr) {
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager_, seat_);
    }
    wl_display_roundtrip(display_);
}

BareWayland::~BareWayland() {
    // Must precede the disconnect, because destroying the wl_buffer goes through the connection.
    FreeBuffer();
    if (display_ != nullptr) wl_display_disconnect(display_);
}

std::optional<BareWayland::Copied> BareWayland::Capture(int x, int y, int width, int height) {
    // The 0 asks for the frame without the cursor drawn over it.
    return Copy(
        zwlr_screencopy_manager_v1_capture_output_region(copier_, 0, output_, x, y, width, height));
}

std::optional<BareWayland::Copied> BareWayland::CaptureWhole() {
    return Copy(zwlr_screencopy_manager_v1_capture_output(copier_, 0, output_));
}

std::optional<BareWayland::Copied> BareWayland::Copy(zwlr_screencopy_frame_v1* proxy) {
    Frame frame;
    zwlr_screencopy_frame_v1_add_listener(proxy, &Frame::kListener, &frame);
    // Dispatch blocks for events and runs the listeners; a negative result, meaning the connection
    // failed, ends the wait.
    while (!frame.described && !frame.failed && wl_display_dispatch(display_) >= 0) {
    }
    // Buffer is called last because it needs the described stride, height and format.
    if (frame.failed || !frame.described || !Buffer(frame)) {
        zwlr_screencopy_frame_v1_destroy(proxy);
        return std::nullopt;
    }
    zwlr_screencopy_frame_v1_copy(proxy, buffer_);
    while (!frame.ready && !frame.failed && wl_display_dispatch(display_) >= 0) {
    }
    zwlr_screencopy_frame_v1_destroy(proxy);
    if (!frame.ready) return std::nullopt;
    return Copied{static_cast<const std::uint8_t*>(data_),
                  frame.format,
                  frame.width,
                  frame.height,
                  frame.stride,
                  frame.presented};
}

bool BareWayland::Buffer(const Frame& frame) {
    const std::size_t size = std::size_t{frame.stride} * frame.height;
    if (size == bufferSize_ && frame.format == bufferFormat_) return true;
    FreeBuffer();
    const int fd = memfd_create("bench-capture", MFD_CLOEXEC);
    if (fd < 0) return false;
    // A new memfd has length zero; without this, touching the mapping would raise SIGBUS.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return false;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(size));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(frame.width),
                                        static_cast<std::int32_t>(frame.height),
                                        static_cast<std::int32_t>(frame.stride), frame.format);
    // The buffer keeps the pool's memory alive, and the mapping outlasts the descriptor, so both
    // can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    data_ = data;
    // Recorded only on success: after an earlier failure the fields remain as FreeBuffer cleared
    // them.
    bufferSize_ = size;
    bufferFormat_ = frame.format;
    return true;
}

void BareWayland::FreeBuffer() {
    if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
    if (data_ != nullptr) munmap(data_, bufferSize_);
    // Cleared so that a second call does nothing.
    buffer_ = nullptr, data_ = nullptr, bufferSize_ = 0, bufferFormat_ = 0;
}

void BareWayland::Move(int x, int y, int width, int height) {
    // The compositor takes the position as a fraction of the extent: x 400 of width 800 is halfway
    // across.
    zwlr_virtual_pointer_v1_motion_absolute(
        pointer_, EventTime(), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
        static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // Ends the group of pointer events, so that they are handled together.
    zwlr_virtual_pointer_v1_frame(pointer_);
    wl_display_flush(display_);
}

void BareWayland::Button(bool pressed) {
    zwlr_virtual_pointer_v1_button(
        pointer_, EventTime(), BTN_LEFT,
        pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    wl_display_roundtrip(display_);
}

void BareWayland::OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                           const char* interface, std::uint32_t version) {
    auto* self = static_cast<BareWayland*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_) {
        // The first seat announced is kept; later ones are skipped.
        self->seat_ =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && !self->output_) {
        self->output_ =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
        // Binding above the advertised version is a protocol error, and Frame's listener covers
        // events up to version 3: an offer of 1 binds 1, an offer of 4 binds 3.
        self->copier_ = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_screencopy_manager_v1_interface, std::min(version, 3u)));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        self->pointerManager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

}  // namespace bench
