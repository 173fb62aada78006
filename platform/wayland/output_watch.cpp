/*
 * Gathers the events that describe one output and publishes them as a whole. The callbacks write
 * into a pending state, and a closing event makes Done compare that with the current geometry and
 * call `changed_` only if they differ. The position comes from xdg-output once it is followed, and
 * from wl_output itself until then.
 */
#include "output_watch.h"

#include <wayland-client.h>

#include <utility>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace platform::wayland {

// The protocol's C callbacks, each passing its event on to the watch.
struct OutputWatch::Listeners {
    static void Geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                         std::int32_t, std::int32_t, const char*, const char*,
                         std::int32_t transform) {
        auto* watch = static_cast<OutputWatch*>(data);
        watch->position_ = {x, y};
        watch->pending_.transform = transform;
    }
    static void Mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                     std::int32_t height, std::int32_t) {
        auto* watch = static_cast<OutputWatch*>(data);
        if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
            watch->pending_.physicalWidth = width;
            watch->pending_.physicalHeight = height;
        }
        // A wl_output too old to send done gives no closing event, so each mode event closes the
        // update instead.
        if (watch->version_ < WL_OUTPUT_DONE_SINCE_VERSION) {
            watch->Done();
        }
    }
    static void OutputDone(void* data, wl_output*) { static_cast<OutputWatch*>(data)->Done(); }
    static void Scale(void* data, wl_output*, std::int32_t factor) {
        // Done divides by this value, so a factor of zero or less becomes 1.
        static_cast<OutputWatch*>(data)->integerScale_ = factor > 0 ? factor : 1;
    }
    static void Name(void*, wl_output*, const char*) {}
    static void Description(void*, wl_output*, const char*) {}
    // The entries must stand in the protocol's event order. Events of no interest still get an
    // empty function, because libwayland aborts on a null entry.
    static constexpr wl_output_listener kOutput = {Geometry, Mode, OutputDone,
                                                   Scale,    Name, Description};

    static void LogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        auto* watch = static_cast<OutputWatch*>(data);
        watch->pending_.logical.x = x;
        watch->pending_.logical.y = y;
    }
    static void LogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        auto* watch = static_cast<OutputWatch*>(data);
        watch->pending_.logical.width = width;
        watch->pending_.logical.height = height;
    }
    // Before version 3 xdg-output has its own done; from 3 on wl_output.done
    // closes both.
    static void XdgDone(void* data, zxdg_output_v1*) { static_cast<OutputWatch*>(data)->Done(); }
    static void XdgName(void*, zxdg_output_v1*, const char*) {}
    static void XdgDescription(void*, zxdg_output_v1*, const char*) {}
    static constexpr zxdg_output_v1_listener kXdgOutput = {LogicalPosition, LogicalSize, XdgDone,
                                                           XdgName, XdgDescription};
};

OutputWatch::OutputWatch(wl_output* output, std::uint32_t version, std::function<void()> changed)
    : output_(output), version_(version), changed_(std::move(changed)) {
    // The listener keeps `this` as its data, so the watch must stay at the same address while
    // events can arrive.
    wl_output_add_listener(output_, &Listeners::kOutput, this);
}

OutputWatch::~OutputWatch() {
    // The xdg object was made from `output_`, so it goes first.
    if (xdg_ != nullptr) {
        zxdg_output_v1_destroy(xdg_);
    }
    // Release tells the compositor that the output is no longer used; older versions lack that
    // request, and only the client's proxy can be destroyed.
    if (version_ >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(output_);
    } else {
        wl_output_destroy(output_);
    }
}

void OutputWatch::FollowXdgOutput(zxdg_output_manager_v1* manager) {
    // Without a manager the wl_output fallback stays in force, and a second call changes nothing,
    // so only one xdg object is ever created.
    if (manager == nullptr || xdg_ != nullptr) {
        return;
    }
    xdg_ = zxdg_output_manager_v1_get_xdg_output(manager, output_);
    zxdg_output_v1_add_listener(xdg_, &Listeners::kXdgOutput, this);
}

void OutputWatch::Done() {
    // Works on a copy, so the fallback's computed layout never gets into `pending_`.
    OutputGeometry next = pending_;
    if (xdg_ == nullptr) {
        // No xdg-output: the layout is wl_output's position and the mode over
        // its whole scale, which is right for every integer scale.
        next.logical = {position_.x, position_.y, next.physicalWidth / integerScale_,
                        next.physicalHeight / integerScale_};
    }
    if (next == current_) {
        return;
    }
    // Stored before the callback runs, so that code called from it already finds the new geometry.
    current_ = next;
    changed_();
}

}  // namespace platform::wayland
