/*
 * Sends relative pointer motion through a virtual device that is created on first use and can be
 * dropped and made again. Requests are only queued here; the caller flushes the connection.
 */
#include "virtual_pointer.h"

#include <wayland-client.h>

#include <cstdint>
#include <ctime>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace platform::wayland {

namespace {

// An input event's time: milliseconds of CLOCK_MONOTONIC, wrapping as the
// protocol's do.
std::uint32_t EventTime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000);
}

}  // namespace

void VirtualPointer::MoveBy(zwlr_virtual_pointer_manager_v1* manager, wl_seat* seat, int dx,
                            int dy) {
    if (device_ == nullptr) {
        device_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    }
    zwlr_virtual_pointer_v1_motion(device_, EventTime(), wl_fixed_from_int(dx),
                                   wl_fixed_from_int(dy));
    // The frame event closes the group, telling the compositor that the motion is complete and can
    // be handled.
    zwlr_virtual_pointer_v1_frame(device_);
}

void VirtualPointer::Drop() {
    if (device_ != nullptr) {
        zwlr_virtual_pointer_v1_destroy(device_);
        // Cleared so that a second Drop(), such as the destructor's, does nothing and a later
        // MoveBy() makes a new device.
        device_ = nullptr;
    }
}

}  // namespace platform::wayland
