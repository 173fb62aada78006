#pragma once

// What the composited screen learns from XWayland and from the toolkit: X's
// pointer, our own windows' pixels as we painted them, another X program's
// window over ours, where our main windows are, and the shape of the cursor X
// shows. composited/x11_side.h reads them from X and Qt; a test gives its own.
// Points are XWayland's root pixels.

#include <optional>

#include "colour/colour_value.h"
#include "platform/pixel_area.h"
#include "platform/screen.h"

namespace platform {

class XWaylandSide {
public:
    virtual ~XWaylandSide() = default;

    // X's pointer, and whether a button holds it.
    [[nodiscard]] virtual CursorPos GetCursorPos() = 0;
    // Whether `at` may lie on one of our main windows: where there is none, X
    // has nothing of ours to give and is not asked.
    [[nodiscard]] virtual bool MayBeOurs(ScreenPoint at) const = 0;
    // Our own main windows' pixel at `at`, as we painted it; kInvalidPixel
    // where none of them is.
    [[nodiscard]] virtual colour::ColorValue ReadOwnPixel(ScreenPoint at) = 0;
    // Where another X program's window lies over ours at `at`, the pixel X
    // keeps for it there; nothing where ours is on top or no X window is there.
    [[nodiscard]] virtual std::optional<colour::ColorValue> ReadOtherWindowOnTop(
        ScreenPoint at) = 0;
    // The visible part of the cursor X shows now, around its hot spot (0, 0);
    // nothing when it cannot tell.
    [[nodiscard]] virtual std::optional<ScreenRect> CursorShape() const = 0;
};

}  // namespace platform
