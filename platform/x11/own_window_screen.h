#pragma once

#include <optional>

#include "connection.h"
#include "platform/screen.h"

namespace platform {

// Where X cannot read the root (XWayland), it still keeps the pixels of each X
// window: this screen reads those of our own main windows, and a point outside
// them reads as kInvalidPixel. It reads no area.
class OwnWindowScreen final : public Screen {
public:
    explicit OwnWindowScreen(X11Connection& x) : x_(x) {}

    [[nodiscard]] CursorPos GetCursorPos() override;
    [[nodiscard]] Reach Reaches() const override { return Reach::OwnWindowsOnly; }

    // Where another X program's top-level window lies over ours at `at` (X
    // knows how X windows stack), the pixel X keeps for it there, which is what
    // shows unless a native window covers both; nothing where ours is on top or
    // no X window is there. After GetCursorPos, on the pointer's screen.
    [[nodiscard]] std::optional<colour::ColorValue> ReadOtherWindowOnTop(ScreenPoint at);

protected:
    void AcquireContext() override {}
    [[nodiscard]] Sample ReadPixel(ScreenPoint at, ReadKind kind, bool wantArea) override;
    void ReleaseContext() override {}

private:
    // The pixel at `at` of `window`, decoded as the root's format; nothing when
    // the point is not on that window.
    [[nodiscard]] std::optional<colour::ColorValue> ReadWindow(const X11Connection::Root& root,
                                                               xcb_window_t window, ScreenPoint at);

    X11Connection& x_;
    std::optional<int> pointerScreen_;
};

}  // namespace platform
