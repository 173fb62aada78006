// The real program, as a user starts it: drag its arrow onto another window
// with the real pointer and look at what its window shows afterwards.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "x_session.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using xtest::Point;
using xtest::Rgb;

constexpr std::string_view kCaption = "Tintovo 3.0 by Quarnel";
// With no window manager the client area opens exactly where the program puts it.
constexpr Point kClient{141, 113};
constexpr Point kArrowTip{29, 33};
constexpr Point kArrowCell{14, 26};
// PicColorDis's drawable area (Frame1 at (4, 4), the box at (8, 84) in it, 2-pixel border),
// 29 x 45; HoldColors' drawable area, swatches 17 wide.
constexpr Point kSwatch{14, 90};
constexpr Point kHeld{14, 166};

template <class Pred>
bool WaitFor(Pred done, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class ProgramPicking : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(x.Problem(), "");
        const char* path = std::getenv("TINTOVO_BIN");
        ASSERT_TRUE(path != nullptr && *path != '\0') << "TINTOVO_BIN must name the program";
        char* const argv[] = {const_cast<char*>(path), nullptr};
        const int rc = posix_spawn(&pid_, path, nullptr, nullptr, argv, environ);
        ASSERT_EQ(rc, 0) << "cannot start " << path << ": " << std::strerror(rc);

        const bool up = WaitFor([&] {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            return HasWindow() && Shows(At(kArrowTip), {0, 0, 0}) && !Shows(At(kArrowCell), {0, 0, 0});
        }, 20s);  // a cold start of a Qt program on a busy machine
        ASSERT_GT(pid_, 0) << "the program ended before showing its window";
        ASSERT_TRUE(up) << "no window with the arrow at its place appeared";
    }

    void TearDown() override {
        x.ReleaseAll();
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (!WaitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10s)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    static Point At(Point client) { return {kClient.x + client.x, kClient.y + client.y}; }
    bool Shows(Point at, Rgb colour) { return x.PixelAt(at.x, at.y) == colour; }

    // A viewable top-level window with our caption.
    bool HasWindow() {
        xcb_connection_t* c = x.Connection();
        auto tree = std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)>(
            xcb_query_tree_reply(c, xcb_query_tree(c, x.Root()), nullptr), &std::free);
        if (!tree) return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            auto name = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(
                xcb_get_property_reply(c,
                                       xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                                       nullptr),
                &std::free);
            if (!name || name->format != 8) continue;
            const std::string_view text(static_cast<const char*>(xcb_get_property_value(name.get())),
                                        static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
            if (text == kCaption) return true;
        }
        return false;
    }

    xtest::XSession x;
    pid_t pid_ = -1;
};

TEST_F(ProgramPicking, DragOntoAWindowShowsItsColourInTheSwatchAndTheHeldStrip) {
    const Rgb plum{142, 69, 133};
    x.ColourWindow(700, 500, 100, 100, plum);
    const Point target{750, 550};
    ASSERT_TRUE(WaitFor([&] { return Shows(target, plum); }));
    const Point swatch = At({kSwatch.x + 14, kSwatch.y + 22});
    const Point held = At({kHeld.x + 8, kHeld.y + 6});
    ASSERT_FALSE(Shows(swatch, plum));
    ASSERT_FALSE(Shows(held, plum));

    ASSERT_TRUE(x.MoveTo(At(kArrowTip)));
    x.Press();
    ASSERT_TRUE(x.MoveTo(target));
    // The swatch follows the pointer during the drag; wait for it so the release drops plum.
    EXPECT_TRUE(WaitFor([&] { return Shows(swatch, plum); })) << "swatch shows " << *x.PixelAt(swatch.x, swatch.y);
    x.Release();

    EXPECT_TRUE(WaitFor([&] { return Shows(held, plum); })) << "held strip shows " << *x.PixelAt(held.x, held.y);
    EXPECT_TRUE(Shows(swatch, plum));
    // The arrow is back in its box.
    EXPECT_TRUE(WaitFor([&] { return Shows(At(kArrowTip), {0, 0, 0}); }));
}

}  // namespace
