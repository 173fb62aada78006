#pragma once

#include <cstdint>

#include "screen.h"

struct xcb_connection_t;

namespace platform {

// Whether the X server lets us read its root window, tried with one pixel. A real
// X server does; XWayland refuses (BadMatch) everywhere, because what native
// Wayland windows and the desktop show never reaches it.
[[nodiscard]] bool RootWindowReadable();

// The screen as an X11 program sees it under XWayland: the pointer's position,
// which is right during a drag, and the pixels of one window of our own, which
// XWayland does keep. A point outside that window reads as kInvalidPixel.
class X11WindowScreen final : public Screen {
public:
    // Uses the running QGuiApplication's X connection; it must be on xcb.
    X11WindowScreen();

    // The X window whose pixels can be read; until it is set, none can.
    void SetWindow(std::uint32_t window) { window_ = window; }

    [[nodiscard]] ScreenPoint GetCursorPos() override;

protected:
    void AcquireContext() override {}
    [[nodiscard]] colour::ColorValue GetPixel(ScreenPoint at) override;
    void ReleaseContext() override {}

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t window_ = 0;
};

}  // namespace platform
