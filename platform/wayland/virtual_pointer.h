#pragma once

// A pointer device of our own on the compositor's seat
// (wlr-virtual-pointer), for moving the pointer during a drag: XWayland keeps
// a warp from an X client to itself, so only the compositor can move it. It is
// made at the first move and kept until dropped.

struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace platform::wayland {

class VirtualPointer {
public:
    VirtualPointer() = default;
    ~VirtualPointer() { Drop(); }
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // Moves the seat's pointer by (dx, dy) logical pixels as relative motion,
    // through a device made from `manager` for `seat` at the first move. The
    // compositor keeps the pointer on the layout.
    void MoveBy(zwlr_virtual_pointer_manager_v1* manager, wl_seat* seat, int dx, int dy);
    // Drops the device, before its seat or manager goes.
    void Drop();

private:
    zwlr_virtual_pointer_v1* device_ = nullptr;
};

}  // namespace platform::wayland
