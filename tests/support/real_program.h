#pragma once

// Where the window's parts land on the screen with no window manager, and the
// real program started for a test and ended after it.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/window_origin.h"
#include "x_session.h"

namespace xtest {

using namespace std::chrono_literals;

// The client area's corner on the screen.
inline constexpr Point kClient{testsupport::kWindowOrigin.x, testsupport::kWindowOrigin.y};
// Logical client coordinates, from the layout (twips / 15) and the two-pixel
// sunken border of the picture boxes.
inline constexpr Point kArrowTip{29, 33};  // Picture1's drawable (14, 26) plus the hot spot (15, 7)
inline constexpr Point kArrowCell{14, 26};  // the arrow's top-left corner: transparent
inline constexpr Point kSwatch{14, 90};     // PicColorDis' drawable: 29 x 45
inline constexpr Point kRelated{14, 146};   // RelatedColors' drawable: 170 x 13, columns 1.7 wide
inline constexpr Point kHeld{14, 166};      // HoldColors' drawable: 170 x 13, swatches 17 wide

// The first screen pixel of a client pixel, at a whole scale factor: Qt scales
// the window's place as well as its size.
[[nodiscard]] constexpr Point OnScreen(Point client, int scale = 1) {
    return {scale * (kClient.x + client.x), scale * (kClient.y + client.y)};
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

    // Starts it and waits until its arrow shows on `x`'s screen at `scale`;
    // empty when all went well, otherwise what went wrong. `environment`
    // changes the program's environment as RunToExit's does.
    [[nodiscard]] std::string Start(XSession& x, const std::vector<std::string>& arguments = {},
                                    int scale = 1,
                                    const std::vector<std::string>& environment = {});
    // Only starts it, with a command line that the program must ignore; empty
    // when it could be started.
    [[nodiscard]] std::string Launch(const std::vector<std::string>& arguments = {},
                                     const std::vector<std::string>& environment = {});
    [[nodiscard]] pid_t Pid() const { return pid_; }
    [[nodiscard]] bool Running();
    // Its wait status once it has ended, or nothing while it still runs after `timeout`.
    [[nodiscard]] std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    // Asks it to end (SIGTERM), and kills it if it does not.
    void Stop();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// How a run of the program ended: its wait status and what it wrote to stderr.
struct Outcome {
    int waitStatus = 0;
    std::string errors;
};

// Runs TINTOVO_BIN with `arguments` until it ends, with the environment changed
// by `environment`: "NAME=value" sets a variable, a bare "NAME" removes it.
// Nothing if it still runs after `timeout` (it is killed then). No core files.
[[nodiscard]] std::optional<Outcome> RunToExit(const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& environment,
                                               std::chrono::milliseconds timeout = 30s);

}  // namespace xtest
