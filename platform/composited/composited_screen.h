#pragma once

#include <memory>
#include <optional>

#include "platform/desktop_capture.h"
#include "platform/screen.h"
#include "xwayland_side.h"

namespace platform {

class X11Connection;

// The screen of an X11 program on a Wayland desktop that offers it a route to
// the composited screen (platform/desktop_capture.h: a wlroots compositor's
// screencopy, a GNOME Shell extension, KWin's area capture).
// XWayland gives the pointer's exact position and our own windows' pixels as we
// painted them; the route gives everything else. So a read:
// - over our own window takes our own pixel, which fractional scales would blur
//   in the composited screen, unless the composited screen shows something else
//   there during a drag: another window covers ours (sway ignores keep-above),
//   and the read takes what the user sees;
// - anywhere else takes the composited screen, as read since the drag began.
// A drag's reads (ReadKind::Drag) lead the capture around the pointer; every
// other read only looks at what was captured.
// The composited screen holds our own windows too: the magnifier, which follows
// the pointer, is passed on to the capture whenever it moves or hides
// (OverlayAt), so that its pixels are never taken (it would otherwise be read
// back, and shown in itself, wherever the pointer goes next).
// Where the route is not there, or goes away, it reads as the own-window screen
// does, and the desktop's picker answers for the rest.
//
// Its pixels are XWayland's root pixels: the X pointer's position comes in them,
// whole. On a wlroots desktop these are the compositor's logical pixels, and a
// read maps each to the output's own pixel under its centre (physical at the
// output's scale), so the area around a read is in the output's own pixels.
// MovePointerBy moves by the same root pixels, which is the finest step that
// always moves the pick (at scale 2 it is two output pixels; half a pixel
// would leave X's whole position, and so the pick, alone every other time); it
// moves nothing where the route cannot.
class CompositedScreen final : public Screen {
public:
    // Our own pixel and the composited one may differ by this much in a channel
    // where nothing covers us: the compositor filters our window at fractional
    // scales (about 2 levels inside a strip, more across a sharp edge).
    static constexpr int kBlurTolerance = 16;

    // X and Qt as they are (composited/x11_side.h).
    CompositedScreen(X11Connection& x, std::unique_ptr<DesktopCapture> capture);
    // Any other side of X, such as a test's in memory.
    CompositedScreen(std::unique_ptr<XWaylandSide> x, std::unique_ptr<DesktopCapture> capture);
    ~CompositedScreen() override;

    [[nodiscard]] CursorPos GetCursorPos() override;
    // Both follow the route: they widen once it answers, and narrow again if it
    // goes away. Reaches() also narrows while X's pointer position cannot say
    // which output the pointer is on (beside an output left of or above the
    // layout's origin), where no pixel is read, so that a drop there asks the
    // desktop's picker.
    [[nodiscard]] bool CanReadArea() const override;
    [[nodiscard]] Reach Reaches() const override;
    [[nodiscard]] bool CapturesAsynchronously() const override;

    void MovePointerBy(int dx, int dy) override;

    void BeginDrag() override;
    void EndDrag() override;
    // The capture hears of it: only the magnifier floats over the screen. Our
    // main windows are read from X, and the composited screen there tells
    // whether something covers them.
    void OverlayAt(const ScreenRect& place) override { capture_->OwnWindowsAt(place); }
    // Waits for the route, kDropWait at most, until the pixel can be read from
    // a frame copied after the release: a window may have come over the
    // pointer a moment before it, which the frames so far and X's stacking do
    // not show yet. Until then the drop's read under the pointer reads
    // nothing, so a drop that gets no such frame asks the desktop's picker.
    void WaitForPixel(ScreenPoint at) override;

    // A drop waits this long at most for the desktop to bring its pixel: a
    // whole output's first capture takes a frame or two, longer on a loaded
    // machine. A pixel not read by then asks the desktop's picker.
    static constexpr int kDropWait = 1000;  // ms

protected:
    void AcquireContext() override {}
    [[nodiscard]] Sample ReadPixel(ScreenPoint at, ReadKind kind, bool wantArea) override;
    void ReleaseContext() override {}

private:
    // The visible part of the cursor X shows, around its hot spot, while a
    // button holds the drag: a compositor then draws X's cursor wherever the
    // pointer goes (it keeps the pointer on the window pressed). Otherwise
    // another window's cursor may show, of a shape X does not know.
    [[nodiscard]] std::optional<ScreenRect> DrawnCursorShape() const;
    // Whether, with the cursor at `at`, the composited screen shows something
    // other than our window just above the cursor's drawn pixels, at both its
    // sides and over the hot spot (every such point on ours, two at least, each
    // unlike our pixel there and its four neighbours): a window has come over
    // ours, and the pixel under the hot spot, which no frame shows while the
    // cursor is drawn on it, is no longer ours either.
    [[nodiscard]] bool CoveredAroundCursor(ScreenPoint at);
    // How far above the cursor's drawn pixels that is: past the extra pixel a
    // scale's filtering gives the cursor, and clear of it after a nudge by two.
    static constexpr int kCursorClearance = 4;

    std::unique_ptr<XWaylandSide> x_;
    std::unique_ptr<DesktopCapture> capture_;
    ScreenPoint pointer_{-1, -1};           // the latest pointer query's, for Reaches()
    bool buttonsHeld_ = false;              // likewise, for the cursor's shape
    std::optional<ScreenRect> dragCursor_;  // every cursor the drag was seen to draw, united
    bool dropping_ = false;                 // from the release's WaitForPixel to the drag's end
};

// Whether `composited` shows something other than `ours` at the same place,
// beyond what filtering our window could do.
[[nodiscard]] bool ShowsSomethingElse(colour::ColorValue ours, colour::ColorValue composited);

}  // namespace platform
