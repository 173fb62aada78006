/*
 * Turns a presentation time into a window of time, and the pointer samples around that window into
 * one bounding rectangle.
 */
#include "pointer_trail.h"

#include <algorithm>

namespace platform::wayland {

ScreenRect CursorSpan(std::span<const PointerSample> trail, std::int64_t requested,
                      std::optional<std::int64_t> presented, const ScreenRect& everywhere) {
    if (!presented || trail.empty() || *presented < requested) {
        return everywhere;
    }
    // Requested at 100 ms and presented at 110 ms, the window is 100 to 114 ms; samples at 100,
    // 105 and 116 ms count, one at 120 does not.
    const std::int64_t from = std::max(*presented - kComposedBefore, requested);
    const std::int64_t to = *presented + kReportedAfter;
    // The trail must reach back before the window and on past it.
    if (trail.front().nanoseconds > from || trail.back().nanoseconds < to) {
        return everywhere;
    }
    // The check above guarantees that sample 0 is not after `from`.
    std::size_t first = 0;
    while (first + 1 < trail.size() && trail[first + 1].nanoseconds <= from) {
        ++first;
    }
    ScreenRect span{trail[first].at.x, trail[first].at.y, 1, 1};
    for (std::size_t i = first + 1; i < trail.size(); ++i) {
        span = span.United({trail[i].at.x, trail[i].at.y, 1, 1});
        if (trail[i].nanoseconds >= to) {
            break;
        }
    }
    return span;
}

}  // namespace platform::wayland
