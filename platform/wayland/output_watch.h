#pragma once

// One output of the compositor, followed: its wl_output (mode, scale,
// transform, and its place where xdg-output is not offered) and its xdg-output
// (its place and size in the layout, which XWayland's root follows). Each
// change the compositor closes with a done event becomes the output's geometry
// at once, and is told to whoever watches it.

#include <cstdint>
#include <functional>

#include "output_map.h"
#include "platform/pixel_area.h"

struct wl_output;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace platform::wayland {

class OutputWatch {
public:
    // Takes `output`, bound at `version`; `changed` is called, from the
    // connection's dispatch, whenever Geometry() changes.
    OutputWatch(wl_output* output, std::uint32_t version, std::function<void()> changed);
    ~OutputWatch();
    OutputWatch(const OutputWatch&) = delete;
    OutputWatch& operator=(const OutputWatch&) = delete;

    // Follows the output's place through xdg-output from now on (once).
    void FollowXdgOutput(zxdg_output_manager_v1* manager);

    [[nodiscard]] wl_output* Proxy() const { return output_; }
    // As last closed by the compositor's done event; all zero before the first.
    [[nodiscard]] const OutputGeometry& Geometry() const { return current_; }

private:
    struct Listeners;
    friend struct Listeners;

    void Done();

    wl_output* output_;
    std::uint32_t version_;
    std::function<void()> changed_;
    zxdg_output_v1* xdg_ = nullptr;
    OutputGeometry pending_;
    OutputGeometry current_;
    int integerScale_ = 1;  // wl_output.scale: the fallback without xdg-output
    ScreenPoint position_;  // wl_output.geometry: likewise
};

}  // namespace platform::wayland
