#pragma once

// The composited screen of a Wayland desktop, as one of its own routes gives it
// to an X11 program running through XWayland: a wlroots compositor's screencopy,
// a GNOME Shell extension's reads, KWin's area capture. XWayland shows X only its
// own windows; such a route shows the rest. composited/composited_screen.h joins
// it with X's pointer and our own windows' pixels into the program's screen.
//
// A capture answers from what it has already received: Read never waits for the
// desktop. It works on the thread that made it, from its event loop, and only
// during a drag (BeginDrag to EndDrag); outside one nothing runs.
// Points are XWayland's root pixels, where X reports the pointer.

#include <functional>
#include <optional>

#include "colour/colour_value.h"
#include "pixel_area.h"

namespace platform {

// What a read from the composited screen gives.
struct CapturedSample {
    enum class Status {
        Read,         // `colour` is the pixel, `area` the route's pixels around it
        NotCaptured,  // no capture holds that pixel yet free of the cursor (or no drag)
        OffOutputs,   // the point lies on no output, or on one that cannot be read
        Unplaced,     // X's position of the pointer fits more than one place on the outputs
        Unavailable,  // the route is not there, refused, or went away
    };
    Status status = Status::Unavailable;
    colour::ColorValue colour = kInvalidPixel;
    // The pixels around the one read as the route holds them, one to a cell (a
    // wlroots output's own pixels, physical at its scale; the Shell's stage
    // pixels, which are the root's), centre labelled with the root point that
    // was read; pixels unknown or off the output are kInvalidPixel.
    // Centre equals `colour` whenever status is Read.
    PixelArea area = PixelArea::Unread({});
};

class DesktopCapture {
public:
    virtual ~DesktopCapture() = default;

    // The route answers reads now. It may become true a moment after it was
    // made (the desktop has answered what it offers) and false again for good
    // when the desktop goes away or refuses.
    [[nodiscard]] virtual bool Available() const = 0;
    // False from the moment the desktop closed, broke or refused the route.
    [[nodiscard]] virtual bool Connected() const = 0;

    // The drag's life: BeginDrag starts reading with the pointer at `pointer`
    // (over our own window, at the press); EndDrag drops everything read.
    virtual void BeginDrag(ScreenPoint pointer) = 0;
    virtual void EndDrag() = 0;
    [[nodiscard]] virtual bool Dragging() const = 0;

    // The pixel under the pointer at `pointer` from what was received, and the
    // area around it. During a drag it is called on every tick and asks the
    // desktop for what the next tick needs.
    [[nodiscard]] virtual CapturedSample Read(ScreenPoint pointer) = 0;
    // The same read at any point, from what was received: it asks for nothing
    // and says nothing of where the pointer is.
    [[nodiscard]] virtual CapturedSample Peek(ScreenPoint at) const = 0;
    // Waits up to `timeoutMs` for the desktop to answer and takes the answer in,
    // outside the event loop (a drop that waits for its pixel). False when
    // nothing came or the route is gone.
    virtual bool WaitForDesktop(int timeoutMs) = 0;
    // At the drop: asks for the screen around `pointer` as it is from now on,
    // at once, whatever changed (the frames read so far may be a frame behind
    // a window that has just come over the pointer). FreshFrameTaken() tells
    // when it has been taken in, by a Read; a route whose reads are always
    // fresh has nothing to ask.
    virtual void AskFreshFrame(ScreenPoint pointer) { (void)pointer; }
    [[nodiscard]] virtual bool FreshFrameTaken() const { return true; }

    // Where our own floating windows are now (the union of their rectangles;
    // empty for none), for a route whose images hold them: their pixels are
    // never taken for the screen's.
    virtual void OwnWindowsAt(const ScreenRect& place) { (void)place; }
    // Whether X's position of the pointer says where it is on the desktop's
    // outputs (see CapturedSample::Status::Unplaced).
    [[nodiscard]] virtual bool PointerPlaceKnown(ScreenPoint pointer) const {
        (void)pointer;
        return true;
    }
    // For a route whose images hold the cursor: where to learn the shape of
    // the cursor drawn now, its visible pixels around the hot spot (0, 0), or
    // none when it is not known.
    using CursorShape = std::function<std::optional<ScreenRect>()>;
    virtual void TellCursorShape(CursorShape shape) { (void)shape; }

    // Moving the pointer by (dx, dy) root pixels, for a route that can
    // (XWayland keeps an X client's warp to itself).
    [[nodiscard]] virtual bool CanMovePointer() const { return false; }
    virtual void MovePointerBy(int dx, int dy) {
        (void)dx;
        (void)dy;
    }
};

}  // namespace platform
