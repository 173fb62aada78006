/*
 * Keeps a time-ordered list of places: Tell appends and prunes it, Since picks those that overlap
 * a time span.
 */
#include "own_window_history.h"

#include <algorithm>

namespace platform {

void OwnWindowHistory::Tell(std::int64_t now, const ScreenRect& place) {
    // A repeated place keeps its first time.
    if (places_.empty() || places_.back().second != place) {
        places_.emplace_back(now, place);
    }
    while (places_.size() > 1 && places_[1].first < now - lag_) {
        places_.pop_front();
    }
}

std::vector<ScreenRect> OwnWindowHistory::Since(std::int64_t since) const {
    std::vector<ScreenRect> shown;
    for (std::size_t i = 0; i < places_.size(); ++i) {
        // A place lasts until the next one's time: with places told at 0, 50 and 200, Since(100)
        // gives the second and third.
        const bool current = i + 1 == places_.size() || places_[i + 1].first >= since;
        const ScreenRect& place = places_[i].second;
        if (current) {
            AddPlace(shown, place);
        }
    }
    return shown;
}

void AddPlace(std::vector<ScreenRect>& places, const ScreenRect& place) {
    if (place.Empty() || std::ranges::any_of(places, [&](const ScreenRect& known) {
            return known.Contains(place);
        })) {
        return;
    }
    if (places.size() < kMaxOwnPlaces) {
        places.push_back(place);
    } else {
        // The list is full, so the newest entry grows to cover this place too.
        places.back() = places.back().United(place);
    }
}

}  // namespace platform
