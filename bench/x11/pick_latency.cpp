// The pick latency a user feels: during a real drag, the time from the pointer
// landing on a pixel of a new colour to the swatch showing that colour on the
// screen. Starts the real program (path in argv[1]), presses the arrow with
// XTest, then moves the pointer back and forth between two windows of known
// colours while polling the swatch's pixel on the root from this connection.
//
//   x11_pick_latency PROGRAM [MOVES]      (under run-with-xvfb, with no window manager)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "support/x_window_named.h"
#include "support/xcb_reply.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kCaption = "Tintovo 3.0 by Quarnel";
// Centres of the arrow's box (Picture1) and of the swatch (PicColorDis), in client pixels.
constexpr int kArrowX = 28, kArrowY = 40;
constexpr int kSwatchX = 28, kSwatchY = 112;

struct Target {
    std::uint32_t pixel;  // also the window's background: TrueColor, 8 bits a channel
    int x, y;             // the window's top-left corner on the root
};
constexpr Target kTargets[] = {{0x3366CC, 600, 100}, {0xCC6633, 800, 100}};
constexpr int kTargetSize = 100;

using xtest::ReplyPtr;

class Display {
public:
    Display() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_) == 0) {
            const xcb_setup_t* setup = xcb_get_setup(c_);
            root_ = xcb_setup_roots_iterator(setup).data->root;
            msbFirst_ = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        }
    }
    ~Display() { xcb_disconnect(c_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    [[nodiscard]] bool Ok() const { return xcb_connection_has_error(c_) == 0; }

    // The pixel's 24 colour bits on a 32-bit-per-pixel root, or nothing.
    [[nodiscard]] std::optional<std::uint32_t> Pixel(int x, int y) const {
        const ReplyPtr<xcb_get_image_reply_t> reply{xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), 1, 1, ~0u),
            nullptr)};
        if (!reply || xcb_get_image_data_length(reply.get()) < 4) return std::nullopt;
        const std::uint8_t* b = xcb_get_image_data(reply.get());
        const std::uint32_t value =
            msbFirst_ ? (b[1] << 16 | b[2] << 8 | b[3]) : (b[2] << 16 | b[1] << 8 | b[0]);
        return value;
    }

    void ColourWindow(const Target& target) {
        const xcb_window_t window = xcb_generate_id(c_);
        const std::uint32_t values[] = {target.pixel, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, static_cast<int16_t>(target.x),
                          static_cast<int16_t>(target.y), kTargetSize, kTargetSize, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window);
        xcb_flush(c_);
    }

    void Fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) {
        xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME, root_, static_cast<int16_t>(x),
                            static_cast<int16_t>(y), 0);
        xcb_flush(c_);
    }

    // The program's window once it is viewable, with its client area's place on the root.
    [[nodiscard]] std::optional<xtest::WindowPlace> FindWindow() const {
        return xtest::ViewableWindowNamed(c_, root_, kCaption, root_);
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    bool msbFirst_ = false;
};

// The program under test, ended by its own PID however we leave.
class Child {
public:
    explicit Child(const char* path) {
        char* argv[] = {const_cast<char*>(path), nullptr};
        if (posix_spawn(&pid_, path, nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    [[nodiscard]] bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

template <class Condition>
bool WaitFor(Condition condition, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
    }
    return true;
}

double Percentile(const std::vector<double>& sorted, double q) {
    const double rank = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(rank);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (rank - static_cast<double>(below));
}

int Fail(const char* why) {
    std::fprintf(stderr, "x11_pick_latency: %s\n", why);
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) return Fail("usage: x11_pick_latency PROGRAM [MOVES]");
    const int moves = argc > 2 ? std::max(2, std::atoi(argv[2])) : 100;

    Display display;
    if (!display.Ok()) return Fail("cannot open the X display");
    for (const Target& target : kTargets) display.ColourWindow(target);
    for (const Target& target : kTargets) {
        if (!WaitFor([&] { return display.Pixel(target.x + 50, target.y + 50) == target.pixel; },
                     5s))
            return Fail("the colour windows did not appear");
    }

    Child program(argv[1]);
    std::optional<xtest::WindowPlace> client;
    if (!WaitFor(
            [&] {
                std::this_thread::sleep_for(20ms);
                return (client = display.FindWindow()).has_value() || !program.Running();
            },
            10s) ||
        !client)
        return Fail("the program's window did not appear");
    std::this_thread::sleep_for(300ms);  // its first paint
    const int swatchX = client->x + kSwatchX, swatchY = client->y + kSwatchY;

    display.Fake(XCB_MOTION_NOTIFY, 0, client->x + kArrowX, client->y + kArrowY);
    display.Fake(XCB_BUTTON_PRESS, 1);
    std::this_thread::sleep_for(50ms);

    // Random pauses between moves, so that arrivals fall anywhere in the timer's period.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pauseMicroseconds(1000, 5000);
    std::vector<double> milliseconds;
    for (int move = -1; move < moves; ++move) {  // move -1 only warms up
        const Target& target = kTargets[(move + 1) % 2];
        std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds(random)));
        const auto start = Clock::now();
        display.Fake(XCB_MOTION_NOTIFY, 0, target.x + 50, target.y + 50);
        if (!WaitFor([&] { return display.Pixel(swatchX, swatchY) == target.pixel; }, 2s))
            return Fail("the swatch did not take the colour under the pointer");
        const std::chrono::duration<double, std::milli> took = Clock::now() - start;
        if (move >= 0) milliseconds.push_back(took.count());
    }
    display.Fake(XCB_BUTTON_RELEASE, 1);

    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("Pick latency, pointer on a new colour to the swatch on screen (ms), %d moves\n\n",
                moves);
    std::printf("| min | p10 | median | p90 | max |\n|---:|---:|---:|---:|---:|\n");
    std::printf("| %.3f | %.3f | %.3f | %.3f | %.3f |\n", milliseconds.front(),
                Percentile(milliseconds, 0.1), Percentile(milliseconds, 0.5),
                Percentile(milliseconds, 0.9), milliseconds.back());
    std::printf("\ntarget: median under 2 ms\n");
    return 0;
}
