#pragma once

// Where our own floating windows (the magnifier beside the pointer) have been
// lately, each place with the time it was told, for a route to the composited
// screen (desktop_capture.h): an image painted a moment after we moved or hid
// one may still show it where it was, so an image asked for at some time
// leaves out every place they had from a lag before then on, each place by
// itself: after a jump the pixels between the old place and the new one (where
// the pointer may be) showed neither. Plain values; times in any one unit.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "pixel_area.h"

namespace platform {

class OwnWindowHistory {
public:
    // Remembers places for `lag` (in the unit of the times told) after the next
    // one was told.
    explicit OwnWindowHistory(std::int64_t lag) : lag_(lag) {}

    // Our windows cover `place` (the union of their rectangles, empty for none)
    // from `now` on. Places given up more than the lag before `now` are
    // forgotten, but for the one they had then.
    void Tell(std::int64_t now, const ScreenRect& place);
    // Every place they had from `since` on, and the one they had then (or the
    // oldest remembered), each once; none when they were nowhere.
    [[nodiscard]] std::vector<ScreenRect> Since(std::int64_t since) const;

private:
    std::int64_t lag_;
    // Each change with its time, oldest first.
    std::deque<std::pair<std::int64_t, ScreenRect>> places_;
};

// An image's places of our windows are kept apart up to this many; past it the
// newest grows to hold the rest, so an image that waits long leaves out more
// rather than keeping a list without end.
inline constexpr std::size_t kMaxOwnPlaces = 16;

// Adds `place` to `places` unless it is empty or already inside one of them.
void AddPlace(std::vector<ScreenRect>& places, const ScreenRect& place);

}  // namespace platform
