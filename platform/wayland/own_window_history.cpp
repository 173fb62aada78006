/*
 * Keeps a time-ordered list of where a rectangle has been and answers with one bounding box of the
 * non-empty places in force at or after a given time.
 */
#include "own_window_history.h"

namespace platform::wayland {

void OwnWindowHistory::Tell(std::int64_t now, const ScreenRect& place) {
    if (places_.empty() || places_.back().second != place) {
        places_.emplace_back(now, place);
    }
    // The front goes only once its successor also predates the lag, so the place in force when the
    // lag began is kept.
    while (places_.size() > 1 && places_[1].first < now - lag_) {
        places_.pop_front();
    }
}

ScreenRect OwnWindowHistory::Since(std::int64_t since) const {
    ScreenRect span;
    for (std::size_t i = 0; i < places_.size(); ++i) {
        // A place lasts until the next one begins: with places told at 10 and 50, Since(30) still
        // counts the first.
        const bool current = i + 1 == places_.size() || places_[i + 1].first >= since;
        const ScreenRect& place = places_[i].second;
        if (current && !place.Empty()) {
            span = span.Empty() ? place : span.United(place);
        }
    }
    return span;
}

}  // namespace platform::wayland
