#pragma once

// Where the window's parts land on the screen with no window manager, and the
// real program started for a test and ended after it.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "x_session.h"

namespace xtest {

using namespace std::chrono_literals;

// Logical client coordinates, from the layout (twips / 15) and the two-pixel
// sunken border of the picture boxes.
inline constexpr Point kClient{141, 113};  // the client area's corner on the screen
inline constexpr Point kArrowTip{29, 33};  // Picture1's drawable (14, 26) plus the hot spot (15, 7)
inline constexpr Point kArrowCell{14, 26};  // the arrow's top-left corner: transparent
inline constexpr Point kSwatch{14, 90};     // PicColorDis' drawable: 29 x 45
inline constexpr Point kRelated{14, 146};   // RelatedColors' drawable: 170 x 13, columns 1.7 wide
inline constexpr Point kHeld{14, 166};      // HoldColors' drawable: 170 x 13, swatches 17 wide

// The screen pixel of a client pixel, at scale 1.
[[nodiscard]] constexpr Point OnScreen(Point client) {
    return {kClient.x + client.x, kClient.y + client.y};
}

// Polls `done` until it holds or `timeout` has passed.
template <class Pred>
bool WaitFor(Pred done, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The program named by TINTOVO_BIN, running until this object goes.
class RealProgram {
public:
    RealProgram() = default;
    ~RealProgram();
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    // Starts it and waits until its arrow shows on `x`'s screen; empty when
    // all went well, otherwise what went wrong.
    [[nodiscard]] std::string Start(XSession& x);
    // The same with a command line, which the program must ignore.
    [[nodiscard]] std::string Start(XSession& x, const std::vector<std::string>& arguments);
    [[nodiscard]] bool Running();
    // Waits for the program to end by itself: its exit status (128 + the
    // signal if one ended it), or -1 if it still runs after `timeout`.
    [[nodiscard]] int Wait(std::chrono::milliseconds timeout);
    [[nodiscard]] pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

}  // namespace xtest
