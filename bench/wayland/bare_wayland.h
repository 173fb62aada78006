// A bare wlroots client on a Wayland connection of its own, beside the program
// being measured: screencopy of the first output, one frame at a time, and a
// virtual pointer. What the benchmarks measure the program against.
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace bench {

class BareWayland {
public:
    // Connects to WAYLAND_DISPLAY and binds what the compositor offers of it.
    BareWayland();
    ~BareWayland();
    BareWayland(const BareWayland&) = delete;
    BareWayland& operator=(const BareWayland&) = delete;

    [[nodiscard]] bool CanCapture() const {
        return shm_ != nullptr && output_ != nullptr && copier_ != nullptr;
    }
    [[nodiscard]] bool CanPoint() const { return pointer_ != nullptr; }

    // A frame copied into the buffer, which stays until the next capture.
    struct Copied {
        const std::uint8_t* bytes = nullptr;
        std::uint32_t format = 0, width = 0, height = 0, stride = 0;
        std::int64_t presented = 0;  // CLOCK_MONOTONIC ns
    };
    // The whole output, or a region of it in logical pixels, in the next frame
    // it shows. The buffer is kept while the size stays, as a capture loop
    // would.
    std::optional<Copied> Capture(int x, int y, int width, int height);
    std::optional<Copied> CaptureWhole();

    // Absolute motion in a layout of `width` x `height` logical pixels; returns
    // once sent.
    void Move(int x, int y, int width, int height);
    // The left button, after a round trip.
    void Button(bool pressed);

private:
    struct Frame;
    std::optional<Copied> Copy(zwlr_screencopy_frame_v1* proxy);
    bool Buffer(const Frame& frame);
    void FreeBuffer();

    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);
    static void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};

    wl_display* display_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_output* output_ = nullptr;
    zwlr_screencopy_manager_v1* copier_ = nullptr;
    zwlr_virtual_pointer_manager_v1* pointerManager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    void* data_ = nullptr;
    std::size_t bufferSize_ = 0;
    std::uint32_t bufferFormat_ = 0;
};

}  // namespace bench
