// The pick latency a user feels: during a real drag, the time from the pointer
// landing on a pixel of a new colour to the swatch showing that colour on the
// screen. The root's background gives every pixel its own colour, so a read of
// anything but the pixel under the pointer shows. The pointer jumps with XTest
// in two ways: back and forth between two points 100 px apart, and onto the
// magnifier, to the middle of its cells wherever it shows, so that the read
// there waits until the magnifier has gone off it and the place it left is
// known to be repainted (with the magnifier off, 100 px to the right instead).
// The swatch's pixel is polled on the root from this connection, and a colour
// in it that is neither the last pick's nor the new one's fails the run.
//
// Each program runs with its magnifier on and off (TINTOVO_MAGNIFIER=off),
// next to the floor: this rig timing a window that it repaints itself. Rounds
// take them in a shuffled order, so that a busy machine weighs on all alike.
//
//   x11_pick_latency [--moves N] [--rounds N] [LABEL=]PROGRAM...
//                                    (under run-with-xvfb, with no window manager)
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
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/x11/reply.h"
#include "support/x_window_named.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kCaption = "Tintovo 3.0 by Quarnel";
// Centres of the arrow's box (Picture1) and of the swatch (PicColorDis), in client pixels.
constexpr int kArrowX = 28, kArrowY = 40;
constexpr int kSwatchX = 28, kSwatchY = 112;

// The points the pointer jumps between, well away from the program's window.
struct Point {
    int x, y;
};
constexpr Point kBackAndForth[] = {{600, 400}, {700, 400}};
// Jumps onto the magnifier start here, and again whenever one would leave the
// field below.
constexpr Point kOntoStart{400, 450};
constexpr int kFieldLeft = 250, kFieldTop = 350, kFieldRight = 1150, kFieldBottom = 950;
constexpr std::string_view kMagnifierTitle = "Tintovo magnifier";
// The floor's window, away from the points and from the magnifier beside them.
constexpr Point kFloorWindow{900, 800};
constexpr int kFloorSize = 40;

// Every pixel of the root's background its own colour: the place packed into
// 24 bits, then multiplied by an odd number, which mixes the channels and keeps
// the colours apart (for screens up to 2048 x 4096).
[[nodiscard]] constexpr std::uint32_t BackgroundAt(int x, int y) {
    const auto place = static_cast<std::uint32_t>(x) << 12 | static_cast<std::uint32_t>(y);
    return (place * 0x9E3779u) & 0xFFFFFFu;
}

using platform::ReplyPtr;

class Display {
public:
    Display() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_) == 0) {
            screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
            msbFirst_ = xcb_get_setup(c_)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        }
    }
    ~Display() { xcb_disconnect(c_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    [[nodiscard]] bool Ok() const {
        return xcb_connection_has_error(c_) == 0 && screen_->root_depth == 24;
    }

    // The pixel's 24 colour bits on a 32-bit-per-pixel root, or nothing.
    [[nodiscard]] std::optional<std::uint32_t> Pixel(int x, int y) const {
        const ReplyPtr<xcb_get_image_reply_t> reply{xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), 1, 1, ~0u),
            nullptr)};
        if (!reply || xcb_get_image_data_length(reply.get()) < 4) return std::nullopt;
        const std::uint8_t* b = xcb_get_image_data(reply.get());
        const std::uint32_t value =
            msbFirst_ ? (b[1] << 16 | b[2] << 8 | b[3]) : (b[2] << 16 | b[1] << 8 | b[0]);
        return value;
    }

    // The root's background: a pixmap with BackgroundAt in every pixel.
    void PaintBackground() {
        const int width = screen_->width_in_pixels, height = screen_->height_in_pixels;
        const xcb_pixmap_t pixmap = xcb_generate_id(c_);
        xcb_create_pixmap(c_, screen_->root_depth, pixmap, screen_->root,
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
        const xcb_gcontext_t gc = xcb_generate_id(c_);
        xcb_create_gc(c_, gc, pixmap, 0, nullptr);
        // Bands of rows that each fit in one request.
        const std::size_t limit = std::size_t{xcb_get_maximum_request_length(c_)} * 4 - 64;
        const int rows = std::max(1, static_cast<int>(limit / (std::size_t(width) * 4)));
        std::vector<std::uint32_t> band;
        for (int top = 0; top < height; top += rows) {
            const int count = std::min(rows, height - top);
            band.resize(std::size_t(width) * std::size_t(count));
            for (int y = 0; y < count; ++y) {
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t colour = BackgroundAt(x, top + y);
                    band[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                        msbFirst_ ? __builtin_bswap32(colour) : colour;
                }
            }
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(count), 0,
                          static_cast<int16_t>(top), 0, screen_->root_depth,
                          static_cast<std::uint32_t>(band.size() * 4),
                          reinterpret_cast<const std::uint8_t*>(band.data()));
        }
        xcb_change_window_attributes(c_, screen_->root, XCB_CW_BACK_PIXMAP, &pixmap);
        xcb_clear_area(c_, 0, screen_->root, 0, 0, 0, 0);
        xcb_free_gc(c_, gc);
        xcb_free_pixmap(c_, pixmap);
        xcb_flush(c_);
    }

    // A window of our own in one colour, for the floor.
    xcb_window_t ColourWindow(Point at, int size, std::uint32_t pixel) {
        const xcb_window_t window = xcb_generate_id(c_);
        const std::uint32_t values[] = {pixel, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen_->root,
                          static_cast<int16_t>(at.x), static_cast<int16_t>(at.y),
                          static_cast<std::uint16_t>(size), static_cast<std::uint16_t>(size), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window);
        xcb_flush(c_);
        return window;
    }
    void Recolour(xcb_window_t window, std::uint32_t pixel) {
        xcb_change_window_attributes(c_, window, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(c_, 0, window, 0, 0, 0, 0);
        xcb_flush(c_);
    }
    void Destroy(xcb_window_t window) {
        xcb_destroy_window(c_, window);
        xcb_flush(c_);
    }

    void Fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) {
        xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME, screen_->root,
                            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
        xcb_flush(c_);
    }

    [[nodiscard]] std::optional<xtest::WindowPlace> FindMagnifier() const {
        return xtest::ViewableWindowNamed(c_, screen_->root, kMagnifierTitle, screen_->root);
    }

    // The program's window once it is viewable, with its client area's place on the root.
    [[nodiscard]] std::optional<xtest::WindowPlace> FindWindow() const {
        return xtest::ViewableWindowNamed(c_, screen_->root, kCaption, screen_->root);
    }

private:
    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
    bool msbFirst_ = false;
};

// The program under test, ended by its own PID however we leave.
class Child {
public:
    Child(const std::string& path, bool magnifier) {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "TINTOVO_MAGNIFIER=", 18) != 0) variables.emplace_back(*entry);
        }
        if (!magnifier) variables.emplace_back("TINTOVO_MAGNIFIER=off");
        std::vector<char*> env;
        for (std::string& variable : variables) env.push_back(variable.data());
        env.push_back(nullptr);
        std::string program = path;
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, env.data()) != 0) pid_ = -1;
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

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "x11_pick_latency: %s\n", why.c_str());
    std::exit(1);
}

// Random pauses between moves, so that arrivals fall anywhere in the timer's
// period. Each subject of a round gets the same ones, so that none gains from
// its place in the round's order.
class Pauses {
public:
    explicit Pauses(unsigned int seed) : random_(seed) {}
    void Next() { std::this_thread::sleep_for(std::chrono::microseconds(microseconds_(random_))); }

private:
    std::mt19937 random_;
    std::uniform_int_distribution<int> microseconds_{1000, 5000};
};

using Milliseconds = std::vector<double>;

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The floor: our own window recoloured, until the root shows it.
void TimeFloor(Display& display, int moves, Pauses& pauses, Milliseconds& out) {
    const xcb_window_t window = display.ColourWindow(kFloorWindow, kFloorSize, 0x000000);
    const int x = kFloorWindow.x + kFloorSize / 2, y = kFloorWindow.y + kFloorSize / 2;
    if (!WaitFor([&] { return display.Pixel(x, y) == 0x000000u; }, 5s))
        Fail("the floor's window did not appear");
    for (int move = 0; move < moves; ++move) {
        const std::uint32_t pixel = BackgroundAt(move % 2 == 0 ? 10 : 20, move);
        pauses.Next();
        const auto start = Clock::now();
        display.Recolour(window, pixel);
        if (!WaitFor([&] { return display.Pixel(x, y) == pixel; }, 2s))
            Fail("the floor's window did not take its new colour");
        out.push_back(Since(start));
    }
    display.Destroy(window);
}

struct Times {
    Milliseconds backAndForth, onto;
};

// One jump to `target`, from the swatch showing `previous`; the time until the
// swatch shows the pixel there.
double TimeJump(Display& display, int swatchX, int swatchY, Point target, std::uint32_t previous,
                Pauses& pauses) {
    const std::uint32_t wanted = BackgroundAt(target.x, target.y);
    pauses.Next();
    const auto start = Clock::now();
    display.Fake(XCB_MOTION_NOTIFY, 0, target.x, target.y);
    if (!WaitFor(
            [&] {
                const std::optional<std::uint32_t> shown = display.Pixel(swatchX, swatchY);
                if (shown != previous && shown != wanted) {
                    char message[96];
                    std::snprintf(message, sizeof message,
                                  "the swatch showed #%06X, not the pixel under the pointer",
                                  shown.value_or(0));
                    Fail(message);
                }
                return shown == wanted;
            },
            2s))
        Fail("the swatch did not take the colour under the pointer");
    return Since(start);
}

bool InField(Point p) {
    return p.x >= kFieldLeft && p.x < kFieldRight && p.y >= kFieldTop && p.y < kFieldBottom;
}

// Where the next jump onto the magnifier goes from `at`: the middle of its
// cells once it has settled off the pointer, or with it off, 100 px right.
Point OntoTheMagnifier(const Display& display, Point at, bool magnifier) {
    if (!magnifier) return {at.x + 100, at.y};
    std::optional<xtest::WindowPlace> m;
    auto covers = [&](Point p) {
        return p.x >= m->x && p.x < m->x + m->width && p.y >= m->y && p.y < m->y + m->height;
    };
    if (!WaitFor([&] { return (m = display.FindMagnifier()) && !covers(at); }, 2s))
        Fail("no magnifier beside the pointer");
    return {m->x + m->width / 2, m->y + m->width / 2};
}

// One run of the program: a drag from the arrow, then the jumps of each kind.
void TimeProgram(Display& display, const std::string& path, bool magnifier, int moves,
                 Pauses& pauses, Times& out) {
    Child program(path, magnifier);
    std::optional<xtest::WindowPlace> client;
    if (!WaitFor(
            [&] {
                std::this_thread::sleep_for(20ms);
                return (client = display.FindWindow()).has_value() || !program.Running();
            },
            10s) ||
        !client)
        Fail("the program's window did not appear");
    std::this_thread::sleep_for(300ms);  // its first paint
    const int swatchX = client->x + kSwatchX, swatchY = client->y + kSwatchY;

    display.Fake(XCB_MOTION_NOTIFY, 0, client->x + kArrowX, client->y + kArrowY);
    display.Fake(XCB_BUTTON_PRESS, 1);
    std::this_thread::sleep_for(50ms);

    std::uint32_t shown = display.Pixel(swatchX, swatchY).value_or(0);
    for (int move = -2; move < moves; ++move) {  // two warm-up moves, one each way
        const Point target = kBackAndForth[(move + 2) % 2];
        const double took = TimeJump(display, swatchX, swatchY, target, shown, pauses);
        if (move >= 0) out.backAndForth.push_back(took);
        shown = BackgroundAt(target.x, target.y);
    }
    Point at = kOntoStart;
    TimeJump(display, swatchX, swatchY, at, shown, pauses);
    shown = BackgroundAt(at.x, at.y);
    while (static_cast<int>(out.onto.size()) < moves) {
        Point target = OntoTheMagnifier(display, at, magnifier);
        const bool onto = InField(target);
        if (!onto) target = kOntoStart;  // untimed, back into the field
        const double took = TimeJump(display, swatchX, swatchY, target, shown, pauses);
        if (onto) out.onto.push_back(took);
        at = target;
        shown = BackgroundAt(at.x, at.y);
    }
    display.Fake(XCB_BUTTON_RELEASE, 1);
}

struct Subject {
    std::string label;
    std::string path;  // empty for the floor
    bool magnifier = true;
};

std::string LabelOf(std::string_view argument, std::string& path) {
    if (const auto equals = argument.find('='); equals != std::string_view::npos) {
        path = std::string(argument.substr(equals + 1));
        return std::string(argument.substr(0, equals));
    }
    path = std::string(argument);
    // The build folder tells the builds apart without printing a machine's path.
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const auto parent = folder.rfind('/');
    return parent == std::string::npos ? folder : folder.substr(parent + 1);
}

}  // namespace

int main(int argc, char* argv[]) {
    int moves = 60;
    int rounds = 3;
    std::vector<Subject> subjects{{"floor: our own window repainted", "", false}};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if ((argument == "--moves" || argument == "--rounds") && i + 1 < argc) {
            (argument == "--moves" ? moves : rounds) = std::max(2, std::atoi(argv[++i]));
            continue;
        }
        std::string path;
        const std::string label = LabelOf(argument, path);
        subjects.push_back({label + ", magnifier on", path, true});
        subjects.push_back({label + ", magnifier off", path, false});
    }
    if (subjects.size() == 1)
        Fail("usage: x11_pick_latency [--moves N] [--rounds N] [LABEL=]PROGRAM...");

    Display display;
    if (!display.Ok()) Fail("cannot open the X display, or its root is not 24 bits deep");
    display.PaintBackground();
    const Point corner{kFieldRight - 1, kFieldBottom - 1};
    if (!WaitFor(
            [&] { return display.Pixel(corner.x, corner.y) == BackgroundAt(corner.x, corner.y); },
            5s))
        Fail("the root's background did not appear");

    std::map<std::string, Times> times;
    std::mt19937 shuffle(1);
    for (int round = 0; round < rounds; ++round) {
        std::vector<Subject> order = subjects;
        std::shuffle(order.begin(), order.end(), shuffle);
        for (const Subject& subject : order) {
            Pauses pauses(12345u + static_cast<unsigned int>(round));
            Times& out = times[subject.label];
            if (subject.path.empty()) {
                TimeFloor(display, moves, pauses, out.backAndForth);
            } else {
                TimeProgram(display, subject.path, subject.magnifier, moves, pauses, out);
            }
        }
    }

    std::printf(
        "Pick latency, pointer on a new colour to the swatch on screen (ms): a root whose every "
        "pixel has its own colour, jumps of 100 px; %d rounds of %d moves of each kind, "
        "interleaved\n\n",
        rounds, moves);
    std::printf("| jumps | what | p10 | median | p90 | max | median / off | p90 / off |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|\n");
    for (const auto kind : {&Times::backAndForth, &Times::onto}) {
        const char* jumps = kind == &Times::backAndForth ? "back and forth" : "onto the magnifier";
        for (const Subject& subject : subjects) {
            Milliseconds& ms = times[subject.label].*kind;
            if (ms.empty()) continue;
            std::sort(ms.begin(), ms.end());
        }
        for (const Subject& subject : subjects) {
            const Milliseconds& ms = times[subject.label].*kind;
            if (ms.empty()) continue;
            std::printf("| %s | %s | %.3f | %.3f | %.3f | %.3f |", jumps, subject.label.c_str(),
                        Percentile(ms, 0.1), Percentile(ms, 0.5), Percentile(ms, 0.9), ms.back());
            if (subject.magnifier) {
                std::string off = subject.label;
                off.replace(off.size() - 2, 2, "off");
                const Milliseconds& without = times[off].*kind;
                std::printf(" %.2fx | %.2fx |\n", Percentile(ms, 0.5) / Percentile(without, 0.5),
                            Percentile(ms, 0.9) / Percentile(without, 0.9));
            } else {
                std::printf(" | |\n");
            }
        }
    }
    std::printf(
        "\ntarget: back and forth with the magnifier on, the median within 1.1x and the p90 "
        "within 1.3x of the same program with it off\n");
    return 0;
}
