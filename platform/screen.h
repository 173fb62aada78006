#pragma once

// Reading the screen: where the pointer is and what colour a pixel has, in X's
// root pixels (ScreenPoint: the monitors' device pixels on X11, the
// compositor's logical pixels through XWayland), never Qt's logical ones.
//
// The seam holds no state that a caller must set first. A read is a question
// with its answer as a value; what a screen can do is a flag it reports.
// Contract for an implementation:
// - GetCursorPos answers with the pointer's position and, from the same query,
//   whether a button is held (true when it cannot tell, so that no drag is
//   taken for ended).
// - A read inside a context (GetDC ... release) returns a Sample. A pixel that
//   cannot be read is kInvalidPixel, for any reason: off every monitor, not
//   ours where only our own windows can be read, or not captured yet on a
//   screen that captures asynchronously. Reads never block on the user.
// - A read says what it is (ReadKind): a look at any point, or the pixel under
//   the pointer, in a drag or not. A screen never guesses it from an earlier
//   pointer query.
// - The area is filled only when asked for and CanReadArea(); its centre is
//   the very pixel read, taken from the same read.
// - BeginDrag and EndDrag bracket a drag of the arrow, for a screen that must
//   prepare its reads (capture the outputs at the press, say). The reads of a
//   drag, like every other read, come only between the two on the UI thread.
// - OverlayAt hears where our own overlay (the magnifier) is whenever it
//   moves or hides; a read is right whether or not it was told.
// - WaitForPixel is the one call that may wait, and only on the screen's own
//   source (a compositor's capture), never on the user, for a bounded time.
// The program's screen is chosen in one place (platform/platform_loader.h);
// an in-memory one serves the headless tests.

#include <optional>

#include "colour/colour_value.h"
#include "pixel_area.h"

namespace platform {

// What one pointer query found.
struct CursorPos {
    ScreenPoint at;
    bool buttonsHeld = true;

    friend bool operator==(const CursorPos&, const CursorPos&) = default;
};

// What one read found: the colour at the point, and the area around it when
// it was asked for and the screen reads areas.
struct Sample {
    colour::ColorValue colour = kInvalidPixel;
    std::optional<PixelArea> area;

    [[nodiscard]] bool Readable() const { return colour != kInvalidPixel; }
};

// What a read is, as its caller knows it. A screen that follows the pointer
// (one that captures a compositor's screen as the pointer moves) tells these
// apart; the others read every kind alike.
enum class ReadKind {
    Point,    // any point: from what the screen holds now, telling it nothing
    Pointer,  // the pixel under the pointer, at the position just queried
    Drag,     // the same during a drag of the arrow: these reads lead the capture
};

// Where a screen can read at all.
enum class Reach {
    Everywhere,      // every monitor, though a single read may still fail
    OwnWindowsOnly,  // only the pixels of our own windows (X11 on a Wayland desktop)
};

class ScreenDC;

class Screen {
public:
    virtual ~Screen() = default;

    [[nodiscard]] virtual CursorPos GetCursorPos() = 0;
    // A context for reading pixels anywhere on the screen; released when it goes
    // out of scope.
    [[nodiscard]] ScreenDC GetDC();

    // --- Capabilities: asked afresh at each use, since a screen that reads
    // through a desktop's connection gains them when it comes up and loses them
    // if it goes away.
    [[nodiscard]] virtual bool CanReadArea() const { return false; }
    [[nodiscard]] virtual Reach Reaches() const { return Reach::Everywhere; }
    // Whether a read answers from captures that arrive later (a compositor's), so
    // that the last tick's may not hold the pixel under the pointer yet.
    [[nodiscard]] virtual bool CapturesAsynchronously() const { return false; }

    // Moves the pointer by root pixels, as far as the screen goes; a
    // screen that cannot move it does nothing.
    virtual void MovePointerBy(int dx, int dy) {
        (void)dx;
        (void)dy;
    }

    // --- A drag of the arrow begins and ends ----------------------------------
    virtual void BeginDrag() {}
    virtual void EndDrag() {}
    // Where our own overlay (the magnifier) is now, in root pixels; empty
    // once it is hidden. Said whenever it moves or hides, for a screen whose
    // source shows our own windows too and must never take their pixels for
    // the screen's.
    virtual void OverlayAt(const ScreenRect& place) { (void)place; }
    // At the drop: a screen that captures asynchronously waits, a frame or two
    // at most, until a read at `at` can answer; the others return at once.
    virtual void WaitForPixel(ScreenPoint at) { (void)at; }

protected:
    friend class ScreenDC;
    virtual void AcquireContext() = 0;
    [[nodiscard]] virtual Sample ReadPixel(ScreenPoint at, ReadKind kind, bool wantArea) = 0;
    virtual void ReleaseContext() = 0;
};

class ScreenDC {
public:
    explicit ScreenDC(Screen& screen) : screen_(screen) { screen_.AcquireContext(); }
    ~ScreenDC() { screen_.ReleaseContext(); }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;

    // The colour at any point.
    [[nodiscard]] colour::ColorValue GetPixel(ScreenPoint at) const {
        return screen_.ReadPixel(at, ReadKind::Point, false).colour;
    }
    // The pixel at `at`, read as `kind` says, and, when `wantArea`, the area
    // around it in the same read.
    [[nodiscard]] Sample Read(ScreenPoint at, ReadKind kind, bool wantArea) const {
        return screen_.ReadPixel(at, kind, wantArea);
    }

private:
    Screen& screen_;
};

inline ScreenDC Screen::GetDC() { return ScreenDC(*this); }

}  // namespace platform
