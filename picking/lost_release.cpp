/*
 * Times how long a drag goes on with no button held, keeping the first such tick's colour to
 * return.
 */
#include "lost_release.h"

namespace picking {

std::optional<colour::ColorValue> LostRelease::Tick(long arrowEvents, bool buttonsHeld,
                                                    Clock::time_point now,
                                                    colour::ColorValue read) {
    if (buttonsHeld) {
        missing_.reset();
        return std::nullopt;
    }
    if (!missing_ || missing_->arrowEvents != arrowEvents) {
        missing_ = Missing{arrowEvents, now, read};
        return std::nullopt;
    }
    // With ticks at 0, 100, 200 and 300 ms, the last returns the colour read at 0.
    if (now - missing_->since < kWait) {
        return std::nullopt;
    }
    const colour::ColorValue dropped = missing_->read;
    missing_.reset();
    return dropped;
}

}  // namespace picking
