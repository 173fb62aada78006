/*
 * Keeps the screen regions that still count as covered: each departure appends one, and a repaint
 * cuts its rectangle out of those old enough for it.
 */
#include "left_behind.h"

#include <QRect>
#include <algorithm>

namespace picking {

namespace {

QRect ToQRect(const platform::ScreenRect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

void LeftBehind::Leave(const platform::ScreenRect& place, Mark mark) {
    if (!place.Empty()) {
        left_.push_back({QRegion(ToQRect(place)), mark});
    }
}

void LeftBehind::Repainted(const platform::ScreenRect& rect, Mark after) {
    // The places left before `after`, kept as one at the front.
    const auto reached = std::find_if(left_.begin(), left_.end(), [&](const Left& left) {
        return !platform::AtOrAfter(after, left.mark);
    });
    // Nothing is old enough, or the list is empty and has no front to merge into.
    if (reached == left_.begin()) {
        return;
    }
    Left& merged = left_.front();
    for (auto it = std::next(left_.begin()); it != reached; ++it) {
        merged.region += it->region;
    }
    // The newest mark taken in keeps the order rising: with marks 3, 5, 9 and `after` 6, the list
    // becomes 5, 9.
    merged.mark = std::prev(reached)->mark;
    left_.erase(std::next(left_.begin()), reached);
    merged.region -= ToQRect(rect);
    if (merged.region.isEmpty()) {
        left_.erase(left_.begin());
    }
}

bool LeftBehind::Covers(platform::ScreenPoint point) const {
    return std::any_of(left_.begin(), left_.end(), [&](const Left& left) {
        return left.region.contains(QPoint(point.x, point.y));
    });
}

}  // namespace picking
