#pragma once

#include "platform/x11/connection.h"
#include "platform/x11/own_window_screen.h"
#include "xwayland_side.h"

namespace platform {

// XWaylandSide as X and Qt give it: the pointer and our own pixels from the
// own-window screen, where our main windows are from Qt's list of them, and
// the cursor from XFixes.
class X11Side final : public XWaylandSide {
public:
    // X is asked for our own pixel only this close to where Qt last heard our
    // main windows are, which covers a move of a window it has not heard of yet.
    static constexpr int kOwnWindowMargin = 16;

    explicit X11Side(X11Connection& x) : own_(x), x_(x) {}

    [[nodiscard]] CursorPos GetCursorPos() override { return own_.GetCursorPos(); }
    [[nodiscard]] bool MayBeOurs(ScreenPoint at) const override;
    [[nodiscard]] colour::ColorValue ReadOwnPixel(ScreenPoint at) override {
        return own_.GetDC().GetPixel(at);
    }
    // After GetCursorPos, on the pointer's screen, as the own-window screen reads.
    [[nodiscard]] std::optional<colour::ColorValue> ReadOtherWindowOnTop(ScreenPoint at) override {
        return own_.ReadOtherWindowOnTop(at);
    }
    [[nodiscard]] std::optional<ScreenRect> CursorShape() const override;

private:
    OwnWindowScreen own_;
    X11Connection& x_;
};

}  // namespace platform
