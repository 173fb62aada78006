#pragma once

// A window that the magnifier uncovers shows the magnifier's old picture until
// its program repaints it: a window without a background gets nothing from the
// server meanwhile. A repaint watch reports the rectangles of the screen that
// have been drawn since, each with where it falls among our own requests, so
// that a place we uncovered is known again once it has been repainted. An X
// server whose root we read reports them (its DAMAGE extension,
// platform/x11/repaint_watch.h); elsewhere, XWayland among them, no old
// picture stays and there is no watch.

#include <cstdint>
#include <functional>
#include <memory>

#include "pixel_area.h"

namespace platform {

class RepaintWatch {
public:
    // A point among our requests, from a counter that wraps around.
    using Mark = std::uint32_t;
    // `rect` (X's root pixels) was drawn after every request
    // before `after`.
    using Repainted = std::function<void(const ScreenRect& rect, Mark after)>;

    virtual ~RepaintWatch() = default;

    // Repaints are reported only while watched.
    virtual void Watch(bool on) = 0;
    // A mark after every request sent so far: a repaint reported with this
    // mark or a later one was drawn after all of them.
    [[nodiscard]] virtual Mark MarkNow() = 0;
};

// Whether `later` is `mark` or comes after it, across the counter's wrap.
[[nodiscard]] constexpr bool AtOrAfter(RepaintWatch::Mark later, RepaintWatch::Mark mark) {
    return static_cast<std::int32_t>(later - mark) >= 0;
}

// What the screen tells of the places that the magnifier leaves.
struct RepaintWatching {
    // Whether a window that it uncovers can go on showing its picture: where
    // the screen is read from an X server's root. Not under XWayland, whose
    // compositor repaints from every window's own buffer, nor without X.
    bool oldPicturesStay = false;
    // Reports their repaints; none where no old picture stays, or where the
    // server cannot tell (it lacks the DAMAGE extension).
    std::unique_ptr<RepaintWatch> watch;
};

// Starts watching the repaints of the screen that the loader chose
// (platform/platform_loader.h), reporting to `repainted` on the UI thread. It
// is asked at the first drag that would show the magnifier, not at start-up.
// An empty one stands for a screen where no old picture stays.
using RepaintWatcher = std::function<RepaintWatching(RepaintWatch::Repainted repainted)>;

}  // namespace platform
