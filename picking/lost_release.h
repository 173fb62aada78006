#pragma once

// When the pointer grab breaks (the window manager restarts, the window is
// minimised, a dialog opens mid-drag) the release never reaches the arrow. A
// drag whose ticks have found no button held, with no press or release of the
// arrow since, for kWait is dropped as the release would have dropped it. The
// wait is there because the server can report the button up a moment before
// Qt's event thread has handed the release on; a release that is merely late
// must not drop twice. Plain values and a clock reading, no toolkit.

#include <chrono>
#include <optional>

#include "colour/colour_value.h"

namespace picking {

class LostRelease {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWait{250};

    // One tick of a drag, after its event pass: the presses and releases that
    // the arrow has had so far, whether the tick's pointer query found a button
    // held, the time, and the colour that the tick read (kInvalidPixel where it
    // read none). When the release is taken for lost, returns the colour read
    // at the first tick that found no button held, the nearest to where the
    // user let go; that may be kInvalidPixel.
    [[nodiscard]] std::optional<colour::ColorValue> Tick(long arrowEvents, bool buttonsHeld,
                                                         Clock::time_point now,
                                                         colour::ColorValue read);
    // The drag ended (or a new one began): nothing is missing.
    void Reset() { missing_.reset(); }

private:
    struct Missing {
        long arrowEvents = 0;  // the arrow's count then: a later press or release ends it
        Clock::time_point since;
        colour::ColorValue read = 0;
    };
    std::optional<Missing> missing_;
};

}  // namespace picking
