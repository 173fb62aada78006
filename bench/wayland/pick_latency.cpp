// The pick latency a user feels on a wlroots desktop: during a real drag, the
// time from the pointer landing on a pixel of a new colour to the first frame
// on the screen that shows the swatch in that colour. Run inside
// tests/wayland/run-with-sway: it starts the real program (argv[1]), presses
// the arrow with a virtual pointer of its own, then moves the pointer back and
// forth between two X11 windows of known colours. The screen is watched with
// wlr-screencopy, one capture of the swatch's pixel per output frame, each
// asked for as soon as the last is in; a frame counts from its presentation
// time, so what is measured ends when the compositor showed the change.
//
// The floor is the same watch on an X11 window that this program repaints
// itself: X, XWayland and the compositor's next frame, with no pointer and no
// tick. Each move is also split in two: the program's part, until the swatch's
// pixel has changed in its X window (polled on the X server, as the X11 path's
// figure is), and the rest, until a frame shows it. The pointer's own path,
// from the virtual pointer's motion to X's pointer query answering the new
// place, is measured too, alone and during the drag's moves, where it splits
// the program's part into the pointer's path and the program's tick.
//
// With TRACE-FILE each drag move's moments, and the frames presented until its
// swatch showed, are written there for pick_stages.py to line up with
// WAYLAND_DEBUG traces of XWayland and the program.
//
//   wayland_pick_latency PROGRAM [MOVES [TRACE-FILE]]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bare_wayland.h"
#include "platform/x11/reply.h"
#include "support/x_window_named.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using platform::ReplyPtr;

constexpr std::string_view kCaption = "Tintovo 3.0 by Quarnel";
// Centres of the arrow's box (Picture1) and of the swatch (PicColorDis), in client pixels.
constexpr int kArrowX = 28, kArrowY = 40;
constexpr int kSwatchX = 28, kSwatchY = 112;

struct Target {
    std::uint32_t pixel;  // 0xRRGGBB, also the window's background
    int x, y;             // the window's top-left corner, in logical pixels
};
// Clear of the program's window, which sway centres on the output.
constexpr Target kTargets[] = {{0x3366CC, 650, 50}, {0xCC6633, 800, 50}};
constexpr Target kFloor = {0x33CC66, 50, 550};
constexpr int kTargetSize = 100;
constexpr int kProgramX = 200, kProgramY = 200;  // where the program's window goes
// Two places on the desktop, run-with-sway's background, further apart than a
// cursor reaches and closer than the region captured around the pointer.
constexpr std::pair<int, int> kWiggle[] = {{550, 450}, {650, 450}};
constexpr std::uint32_t kDesktop = 0x3C5A78;

// CLOCK_MONOTONIC, which wlroots presents frames by, in nanoseconds.
std::int64_t Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
}

int Fail(const char* why) {
    std::fprintf(stderr, "wayland_pick_latency: %s\n", why);
    return 1;
}

// Our X connection to XWayland: the colour windows, the program's window and
// where X has the pointer.
class XSide {
public:
    XSide() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_) == 0) {
            screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        }
    }
    ~XSide() { xcb_disconnect(c_); }
    XSide(const XSide&) = delete;
    XSide& operator=(const XSide&) = delete;

    [[nodiscard]] bool Ok() const { return screen_ != nullptr; }
    [[nodiscard]] int Width() const { return screen_->width_in_pixels; }
    [[nodiscard]] int Height() const { return screen_->height_in_pixels; }

    xcb_window_t ColourWindow(const Target& target) {
        const xcb_window_t window = xcb_generate_id(c_);
        const std::uint32_t values[] = {target.pixel, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen_->root,
                          static_cast<std::int16_t>(target.x), static_cast<std::int16_t>(target.y),
                          kTargetSize, kTargetSize, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(c_, window);
        xcb_flush(c_);
        return window;
    }

    void Repaint(xcb_window_t window, std::uint32_t pixel) {
        xcb_change_window_attributes(c_, window, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(c_, 0, window, 0, 0, 0, 0);
        xcb_flush(c_);
    }

    // A pixel of a window, as the X server holds it (XWayland keeps each window's
    // pixels), on a 32-bit-per-pixel TrueColor visual.
    [[nodiscard]] std::optional<std::uint32_t> WindowPixel(xcb_window_t window, int x,
                                                           int y) const {
        const ReplyPtr<xcb_get_image_reply_t> reply{xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 1, 1, ~0u),
            nullptr)};
        if (!reply || xcb_get_image_data_length(reply.get()) < 4) return std::nullopt;
        const std::uint8_t* b = xcb_get_image_data(reply.get());
        return std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0];
    }

    [[nodiscard]] std::optional<std::pair<int, int>> Pointer() const {
        const ReplyPtr<xcb_query_pointer_reply_t> reply{
            xcb_query_pointer_reply(c_, xcb_query_pointer(c_, screen_->root), nullptr)};
        if (!reply) return std::nullopt;
        return std::pair<int, int>{reply->root_x, reply->root_y};
    }

    // The program's window once it is viewable, with its client area's place on the root.
    [[nodiscard]] std::optional<xtest::WindowPlace> FindProgram() const {
        return xtest::ViewableWindowNamed(c_, screen_->root, kCaption, screen_->root);
    }

private:
    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
};

struct Pixel {
    std::uint32_t rgb = 0;
    std::int64_t presented = 0;  // CLOCK_MONOTONIC ns
};
// One capture of the logical pixel (x, y), in the next frame the output shows.
std::optional<Pixel> CapturePixel(bench::BareWayland& wayland, int x, int y) {
    const auto copied = wayland.Capture(x, y, 1, 1);
    // 32-bit little-endian XRGB or ARGB, which is what wlroots offers over shm.
    if (!copied ||
        (copied->format != WL_SHM_FORMAT_XRGB8888 && copied->format != WL_SHM_FORMAT_ARGB8888)) {
        return std::nullopt;
    }
    const std::uint8_t* bytes = copied->bytes;
    return Pixel{std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[0],
                 copied->presented};
}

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
    [[nodiscard]] pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Captures the pixel frame after frame, from just after `start`, until it shows
// `wanted`; the milliseconds from `start` to that frame's presentation. Each
// frame's presentation goes into `frames` where given.
std::optional<double> UntilShown(bench::BareWayland& wayland, int x, int y, std::uint32_t wanted,
                                 std::int64_t start, std::vector<std::int64_t>* frames = nullptr) {
    const std::int64_t deadline = start + 2'000'000'000;
    while (Now() < deadline) {
        const auto pixel = CapturePixel(wayland, x, y);
        if (!pixel) return std::nullopt;
        if (frames != nullptr) frames->push_back(pixel->presented);
        if (pixel->rgb == wanted) {
            // A frame composed before the start cannot have shown it; one presented
            // at the same instant counts as no latency at all.
            return static_cast<double>(std::max<std::int64_t>(pixel->presented - start, 0)) / 1e6;
        }
    }
    return std::nullopt;
}

// One drag move's moments, CLOCK_MONOTONIC ns: the virtual pointer's motion
// sent, X's pointer query answering the new place, the swatch's pixel changed
// in the program's X window, and the presentation of the first frame showing it.
// The frames presented from the move until that one follow.
struct MoveTimes {
    std::int64_t moved, landed, inX, shown;
    std::vector<std::int64_t> frames;
};

// The moves as tab-separated lines, after a line giving CLOCK_REALTIME minus
// CLOCK_MONOTONIC, so that they can be lined up with other traces
// (WAYLAND_DEBUG stamps its lines with the wall clock, as does strace -ttt).
bool WriteTimes(const char* path, const std::vector<MoveTimes>& times) {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) return false;
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const std::int64_t offset = std::int64_t{wall.tv_sec} * 1'000'000'000 + wall.tv_nsec - Now();
    std::fprintf(file, "# realtime-monotonic-ns %lld\n# moved landed in_x shown frames...\n",
                 static_cast<long long>(offset));
    for (const MoveTimes& t : times) {
        std::fprintf(file, "%lld\t%lld\t%lld\t%lld", static_cast<long long>(t.moved),
                     static_cast<long long>(t.landed), static_cast<long long>(t.inX),
                     static_cast<long long>(t.shown));
        for (const std::int64_t frame : t.frames) {
            std::fprintf(file, "\t%lld", static_cast<long long>(frame));
        }
        std::fprintf(file, "\n");
    }
    return std::fclose(file) == 0;
}

double Percentile(const std::vector<double>& sorted, double q) {
    const double rank = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(rank);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (rank - static_cast<double>(below));
}

void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("| %s | %zu | %.2f | %.2f | %.2f | %.2f | %.2f |\n", what, ms.size(), ms.front(),
                Percentile(ms, 0.1), Percentile(ms, 0.5), Percentile(ms, 0.9), ms.back());
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) return Fail("usage: wayland_pick_latency PROGRAM [MOVES [TRACE-FILE]]");
    const int moves = argc > 2 ? std::max(2, std::atoi(argv[2])) : 100;
    const char* traceFile = argc > 3 ? argv[3] : nullptr;

    XSide x;
    if (!x.Ok()) return Fail("cannot open the X display (run inside run-with-sway)");
    bench::BareWayland wayland;
    if (!wayland.CanCapture() || !wayland.CanPoint())
        return Fail("the compositor offers no virtual pointer or screencopy");
    const int width = x.Width(), height = x.Height();
    const xcb_window_t floorWindow = x.ColourWindow(kFloor);
    for (const Target& target : kTargets) x.ColourWindow(target);
    for (const Target& target : kTargets) {
        if (!WaitFor(
                [&] {
                    const auto shown = CapturePixel(wayland, target.x + 50, target.y + 50);
                    return shown && shown->rgb == target.pixel;
                },
                5s))
            return Fail("the colour windows did not appear");
    }

    // The floor: our own X11 window repainted, until a frame shows it.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pauseMicroseconds(1000, 17000);  // any phase of a frame
    std::vector<double> floorMs;
    for (int i = -1; i < moves; ++i) {
        const std::uint32_t colour = i % 2 == 0 ? 0xCC3366 : kFloor.pixel;
        std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds(random)));
        const std::int64_t start = Now();
        x.Repaint(floorWindow, colour);
        const auto took = UntilShown(wayland, kFloor.x + 50, kFloor.y + 50, colour, start);
        if (!took) return Fail("our own window's repaint never showed");
        if (i >= 0) floorMs.push_back(*took);
    }

    // The pointer's path: the virtual pointer's motion until X answers the new place.
    std::vector<double> pointerMs;
    for (int i = 0; i < moves; ++i) {
        const Target& target = kTargets[i % 2];
        const std::pair<int, int> to{target.x + 50, target.y + 50 + i % 7};
        const std::int64_t start = Now();
        wayland.Move(to.first, to.second, width, height);
        if (!WaitFor([&] { return x.Pointer() == to; }, 2s))
            return Fail("X never saw the pointer over our window");
        pointerMs.push_back(static_cast<double>(Now() - start) / 1e6);
    }

    Child program(argv[1]);
    // sway centres the window at half a pixel, where X's idea of it and the screen
    // differ by one: it goes to a place of our choosing, as a user would drag it,
    // and is found there once the swatch shows the window's grey.
    const std::string placeIt = "swaymsg '[pid=" + std::to_string(program.Pid()) +
                                "]' move absolute position " + std::to_string(kProgramX) + " " +
                                std::to_string(kProgramY) + " >/dev/null 2>&1";
    std::optional<xtest::WindowPlace> found;
    if (!WaitFor(
            [&] {
                std::this_thread::sleep_for(20ms);
                found = x.FindProgram();
                if (!found) return !program.Running();
                if (std::pair(found->x, found->y) != std::pair(kProgramX, kProgramY)) {
                    (void)std::system(placeIt.c_str());
                    return false;
                }
                const auto shown =
                    CapturePixel(wayland, kProgramX + kSwatchX, kProgramY + kSwatchY);
                return shown && shown->rgb == 0xEFEFEF;
            },
            10s) ||
        !found)
        return Fail("the program's window did not appear");
    const int swatchX = kProgramX + kSwatchX, swatchY = kProgramY + kSwatchY;
    const std::pair<int, int> arrow{kProgramX + kArrowX, kProgramY + kArrowY};
    if (!WaitFor(
            [&] {
                wayland.Move(arrow.first + 1, arrow.second, width, height);
                wayland.Move(arrow.first, arrow.second, width, height);
                std::this_thread::sleep_for(10ms);
                return x.Pointer() == arrow;
            },
            5s))
        return Fail("X never saw the pointer on the arrow");
    wayland.Button(true);
    // The drag's first captures are taken with the pointer on the arrow; wherever the
    // pointer has rested since, no frame shows what lies under its cursor. So the hand
    // goes back and forth over the desktop until the swatch shows it, and the still
    // image holds the targets, taken while the pointer was away from them.
    const bool underWay = WaitFor(
        [&] {
            for (const auto& [atX, atY] : kWiggle) {
                wayland.Move(atX, atY, width, height);
                if (WaitFor(
                        [&] {
                            return x.WindowPixel(found->window, kSwatchX, kSwatchY) == kDesktop;
                        },
                        200ms))
                    return true;
            }
            return false;
        },
        10s);
    if (!underWay) {
        wayland.Button(false);
        return Fail("the swatch never showed the desktop during the drag");
    }

    // Each move is watched twice at once: frame after frame on the screen, and
    // on a thread with an X connection of its own, the swatch's pixel in the
    // program's X window, as the X11 path's figure is taken (polling the server).
    // A third connection watches X's pointer during the same move, so that the
    // program's part splits into the pointer's path and the rest: its tick, the
    // read and the repaint.
    std::vector<double> pickMs, repaintMs, displayMs, landedMs, tickMs;
    std::vector<MoveTimes> times;
    for (int move = -1; move < moves; ++move) {  // move -1 only warms up
        const Target& target = kTargets[(move + 1) % 2];
        const std::pair<int, int> to{target.x + 50, target.y + 50};
        std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds(random)));
        const std::int64_t start = Now();
        std::int64_t inX = 0, landed = 0;
        std::thread poller([&] {
            const XSide own;
            while (Now() - start < 2'000'000'000) {
                if (own.WindowPixel(found->window, kSwatchX, kSwatchY) == target.pixel) {
                    inX = Now();
                    return;
                }
            }
        });
        std::thread pointerWatch([&] {
            const XSide own;
            while (Now() - start < 2'000'000'000) {
                if (own.Pointer() == to) {
                    landed = Now();
                    return;
                }
            }
        });
        std::vector<std::int64_t> frames;
        wayland.Move(to.first, to.second, width, height);
        const auto took = UntilShown(wayland, swatchX, swatchY, target.pixel, start, &frames);
        poller.join();
        pointerWatch.join();
        if (!took || inX == 0 || landed == 0) {
            wayland.Button(false);
            const auto held = x.WindowPixel(found->window, kSwatchX, kSwatchY);
            std::fprintf(stderr, "wayland_pick_latency: the swatch holds %06X, not %06X\n",
                         held.value_or(0), target.pixel);
            return Fail("the swatch did not take the colour under the pointer");
        }
        if (move >= 0) {
            const double repaint = static_cast<double>(inX - start) / 1e6;
            const double arrived = static_cast<double>(landed - start) / 1e6;
            pickMs.push_back(*took);
            repaintMs.push_back(repaint);
            displayMs.push_back(std::max(*took - repaint, 0.0));
            landedMs.push_back(arrived);
            tickMs.push_back(std::max(repaint - arrived, 0.0));
            times.push_back({start, landed, inX, start + static_cast<std::int64_t>(*took * 1e6),
                             std::move(frames)});
        }
    }
    wayland.Button(false);
    if (traceFile != nullptr && !WriteTimes(traceFile, times)) {
        return Fail("cannot write the trace file");
    }

    std::printf("Milliseconds on a %d x %d logical layout, %d of each\n\n", width, height, moves);
    std::printf(
        "| What | n | min | p10 | median | p90 | max |\n|---|---:|---:|---:|---:|---:|---:|\n");
    Report("Pick latency: pointer on a new colour until a frame shows the swatch in it", pickMs);
    Report("Floor: our own X11 window repainted until a frame shows it", floorMs);
    Report("The program's part: pointer on a new colour until its X window holds the swatch",
           repaintMs);
    Report("The rest: the swatch in the program's X window until a frame shows it", displayMs);
    Report("The pointer's path: virtual pointer motion until X's pointer query has it", pointerMs);
    Report("During the drag's moves: the pointer's path", landedMs);
    Report(
        "During the drag's moves: X has the pointer until the program's X window holds the "
        "swatch (tick, read, repaint)",
        tickMs);
    std::sort(pickMs.begin(), pickMs.end());
    std::sort(floorMs.begin(), floorMs.end());
    std::printf("\nmedian ratio to the floor: %.2fx\n",
                Percentile(pickMs, 0.5) / Percentile(floorMs, 0.5));
    return 0;
}
