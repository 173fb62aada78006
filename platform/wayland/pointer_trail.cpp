/*
 * Works out which pixels a cursor may have touched in a captured frame, and whether an older frame
 * is free of it. Timed pointer samples become a rectangle of possible hot spots, which is then
 * widened by the cursor's reach; the pixel comparison takes such a cover, moved into the patch's
 * coordinates. The functions keep no state between calls.
 */
#include "pointer_trail.h"

#include <algorithm>

namespace platform::wayland {

ScreenRect CursorSpan(std::span<const PointerSample> trail, std::int64_t requested,
                      std::optional<std::int64_t> presented, const ScreenRect& everywhere) {
    if (!presented || trail.empty() || *presented < requested) {
        return everywhere;
    }
    // For a request at 0 ms and presentation at 20 ms the window is 8 to 24 ms. With samples at 0,
    // 5, 10, 25 and 30 ms, the span joins those at 5, 10 and 25.
    const std::int64_t from = std::max(*presented - kComposedBefore, requested);
    const std::int64_t to = *presented + kReportedAfter;
    // The trail must reach back before the window and on past it.
    if (trail.front().nanoseconds > from || trail.back().nanoseconds < to) {
        return everywhere;
    }
    std::size_t first = 0;
    while (first + 1 < trail.size() && trail[first + 1].nanoseconds <= from) {
        ++first;
    }
    ScreenRect span{trail[first].at.x, trail[first].at.y, 1, 1};
    for (std::size_t i = first + 1; i < trail.size(); ++i) {
        span = span.United({trail[i].at.x, trail[i].at.y, 1, 1});
        // Tested after the union, so the sample that closes the window is itself included.
        if (trail[i].nanoseconds >= to) {
            break;
        }
    }
    return span;
}

ScreenRect CursorCover(const ScreenRect& span, const std::optional<ScreenRect>& shape,
                       bool filtered) {
    const int bleed = filtered ? 1 : 0;
    const ScreenRect reach = shape ? ScreenRect{shape->x - bleed, shape->y - bleed,
                                                shape->width + 2 * bleed, shape->height + 2 * bleed}
                                   : ScreenRect{-kCursorReach, -kCursorReach, 2 * kCursorReach + 1,
                                                2 * kCursorReach + 1};
    if (span.Empty() || reach.Empty()) {
        return {};
    }
    // Every hot spot in the span combined with every pixel of the reach; the -1 is there because
    // both widths count the shared pixel. A span 1 wide with a reach 129 wide covers 129, not 130.
    return {span.x + reach.x, span.y + reach.y, span.width + reach.width - 1,
            span.height + reach.height - 1};
}

bool ShowsNoCursor(std::span<const colour::ColorValue> older,
                   std::span<const colour::ColorValue> resting, int width, const OutputRect& cursor,
                   std::span<const OutputRect> ignored) {
    // The width test comes first because the remainder below would otherwise divide by zero.
    if (width <= 0 || older.size() != resting.size() || older.size() % width != 0 ||
        cursor.Empty()) {
        return false;
    }
    const int height = static_cast<int>(older.size() / static_cast<std::size_t>(width));
    if (!OutputRect{0, 0, width, height}.Contains(cursor)) {
        return false;
    }
    bool differsUnder = false;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x);
            // Skipped before the validity test, so an unreadable pixel under an ignored rectangle
            // does not reject the whole patch.
            if (std::ranges::any_of(ignored, [&](const OutputRect& r) {
                    return r.Contains(OutputPoint{x, y});
                })) {
                continue;
            }
            if (older[i] == kInvalidPixel || resting[i] == kInvalidPixel) {
                return false;
            }
            if (cursor.Contains(OutputPoint{x, y})) {
                differsUnder = differsUnder || older[i] != resting[i];
            } else if (older[i] != resting[i]) {
                return false;
            }
        }
    }
    return differsUnder;
}

}  // namespace platform::wayland
