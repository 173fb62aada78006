// A drag whose release never reaches the program, because the pointer grab
// broke: the window manager dies mid-drag, or the About box opens from the
// keyboard mid-drag. The drop then happens once, and the program goes idle.
// A drag that the keys hold has no release to wait for: when the window
// manager dies under it, it ends at once with nothing picked.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/reply.h"
#include "support/real_program.h"
#include "support/x_keyboard.h"
#include "support/x_session.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using xtest::kArrowTip;
using xtest::kHeld;
using xtest::kSwatch;
using xtest::OnScreen;
using xtest::Point;
using xtest::Rgb;
using xtest::WaitFor;

constexpr Rgb kPlum{142, 69, 133};
constexpr Point kTarget{700, 500};
// Text1's place in the window, and its size.
constexpr Point kText1{84, 24};
constexpr int kText1Width = 101;
constexpr int kText1Height = 17;

// Context switches so far: each wakeup of the process is one.
long Wakeups(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.find("ctxt_switches:") != std::string::npos) {
            total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

class LostRelease : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(x.Problem(), "");
        StartWindowManager();
        ASSERT_GT(wm_, 0);
        ASSERT_EQ(program.Start(x), "");
        x.ColourWindow(600, 400, 200, 200, kPlum);
    }

    void TearDown() override {
        x.ReleaseAll();
        StopWindowManager();
    }

    void StartWindowManager() {
        const std::string config = ::testing::TempDir() + "tintovo-openbox-rc.xml";
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n"
                                 "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                 "<desktops><number>1</number></desktops></openbox_config>\n";
        char* const argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"),
                              const_cast<char*>("--config-file"), const_cast<char*>(config.c_str()),
                              nullptr};
        // openbox names itself on the root once it manages the screen; a killed
        // one leaves its name behind.
        xcb_connection_t* c = x.Connection();
        const auto atom = platform::Own(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, 24, "_NET_SUPPORTING_WM_CHECK"), nullptr));
        if (!atom) return;
        xcb_delete_property(c, x.Root(), atom->atom);
        x.Sync();
        if (posix_spawnp(&wm_, "openbox", nullptr, nullptr, argv, environ) != 0) wm_ = -1;
        const bool managing = WaitFor([&] {
            const auto property = platform::Own(xcb_get_property_reply(
                c, xcb_get_property(c, 0, x.Root(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
            return property && xcb_get_property_value_length(property.get()) == 4;
        });
        if (!managing) StopWindowManager();
    }

    void StopWindowManager() {
        if (wm_ <= 0) return;
        kill(wm_, SIGKILL);
        waitpid(wm_, nullptr, 0);
        wm_ = -1;
    }

    void Key(std::uint32_t keysym) { ASSERT_TRUE(xtest::TapKey(x, keysym)) << keysym; }

    std::optional<Rgb> At(Point client) {
        const Point p = OnScreen(client);
        return x.PixelAt(p.x, p.y);
    }

    // Lifts the arrow and holds it over the target until the swatch shows it.
    void DragToTarget() {
        ASSERT_TRUE(x.MoveTo(OnScreen(kArrowTip)));
        x.Press();
        ASSERT_TRUE(x.MoveTo(kTarget));
        ASSERT_TRUE(WaitFor([&] { return At({kSwatch.x + 14, kSwatch.y + 22}) == kPlum; }));
    }

    // One drop: plum at the front of the held strip, the black it had behind it.
    void ExpectOneDropAndIdle() {
        EXPECT_TRUE(WaitFor([&] { return At({kHeld.x + 8, kHeld.y + 6}) == kPlum; }, 10s));
        EXPECT_TRUE(WaitFor([&] { return At(kArrowTip) == Rgb{0, 0, 0}; }));
        EXPECT_EQ(At({kHeld.x + 17 + 8, kHeld.y + 6}), (Rgb{0, 0, 0}));
        ExpectIdle();
        EXPECT_EQ(At({kHeld.x + 17 + 8, kHeld.y + 6}), (Rgb{0, 0, 0}));
        EXPECT_TRUE(program.Running());
    }

    // Text1 as the screen shows it, row by row.
    std::vector<std::vector<Rgb>> Text1Pixels() {
        std::vector<std::vector<Rgb>> rows;
        for (int y = 0; y < kText1Height; ++y) {
            const Point p = OnScreen({kText1.x, kText1.y + y});
            rows.push_back(x.Row(p.x, p.y, kText1Width));
        }
        return rows;
    }

    // Whether Text1 shows a text cursor that `before` did not have: what
    // changed is one upright line a pixel wide, which Qt draws only in the
    // focused box of the active window.
    bool ShowsNewTextCursor(const std::vector<std::vector<Rgb>>& before) {
        const auto now = Text1Pixels();
        std::set<std::size_t> columns;
        int changed = 0;
        for (std::size_t y = 0; y < now.size() && y < before.size(); ++y) {
            if (now[y].size() != before[y].size()) return false;
            for (std::size_t col = 0; col < now[y].size(); ++col) {
                if (now[y][col] != before[y][col]) {
                    columns.insert(col);
                    ++changed;
                }
            }
        }
        // The cursor is as tall as a line of text, taller than any letter's
        // stem it may cover.
        return columns.size() == 1 && changed >= 3;
    }

    // Whether the X server has the keyboard's focus on our window.
    bool HasTheFocus() {
        const auto window = xtest::ViewableWindowNamed(x, "Tintovo 3.0 by Quarnel");
        xcb_connection_t* c = x.Connection();
        const auto focus =
            platform::Own(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return window && focus && focus->focus == window->window;
    }

    // No more ticks: sampling wakes the process about once a millisecond; an idle one sleeps.
    void ExpectIdle() {
        const long before = Wakeups(program.Pid());
        std::this_thread::sleep_for(500ms);
        EXPECT_LT(Wakeups(program.Pid()) - before, 100);
    }

    xtest::XSession x;
    xtest::RealProgram program;
    pid_t wm_ = -1;
};

TEST_F(LostRelease, WindowManagerKilledMidDrag) {
    DragToTarget();
    StopWindowManager();
    x.Release();
    ExpectOneDropAndIdle();
}

TEST_F(LostRelease, AboutBoxOpenedFromTheKeyboardMidDrag) {
    DragToTarget();
    // Picture1 has the focus; Tab twice reaches Command1, Space presses it.
    Key(0xff09);
    Key(0xff09);
    Key(0x20);
    x.Release();
    // Once the box shows, its OK button has the focus and Return closes it.
    ASSERT_TRUE(WaitFor([&] { return xtest::ViewableWindowNamed(x, "Quarnel").has_value(); }))
        << "the About box did not open";
    Key(0xff0d);
    ExpectOneDropAndIdle();
}

TEST_F(LostRelease, WindowManagerKilledMidKeyboardDrag) {
    const Point swatch{kSwatch.x + 14, kSwatch.y + 22};
    const Point newestPick{kHeld.x + 8, kHeld.y + 6};
    const auto before = At(swatch);
    const auto newestBefore = At(newestPick);
    ASSERT_TRUE(before && newestBefore);
    ASSERT_NE(before, kPlum);
    // A click puts the focus in Text1 (RGB:), Shift+Tab moves it to the arrow
    // box, and Space lifts the arrow.
    const auto text1Before = Text1Pixels();
    ASSERT_TRUE(x.MoveTo(OnScreen({130, 32})));
    x.Press();
    x.Release();
    // The keys go where the X server has the focus: wait until openbox has given it to us.
    ASSERT_TRUE(WaitFor([&] { return HasTheFocus(); })) << "the window never got the focus";
    // openbox holds the click until it has focused the window, and the keys
    // may overtake it: they would go to the control that had the focus before
    // it. Once Text1 shows its cursor the click has been handled.
    ASSERT_TRUE(WaitFor([&] { return ShowsNewTextCursor(text1Before); }))
        << "Text1 never showed its text cursor";
    ASSERT_TRUE(xtest::TapKey(x, xtest::kKeyTab, xtest::kKeyShift));
    Key(xtest::kKeySpace);
    ASSERT_TRUE(WaitFor([&] {
        return At(kArrowTip) != Rgb{0, 0, 0};
    })) << "the arrow was not lifted";
    ASSERT_TRUE(x.MoveTo(kTarget));
    ASSERT_TRUE(WaitFor([&] { return At(swatch) == kPlum; }));
    StopWindowManager();
    // The arrow is back in its box, the swatch shows its colour from before,
    // and nothing has gone into the latest picks: not plum, not the box's grey.
    EXPECT_TRUE(WaitFor(
        [&] {
            return At(kArrowTip) == Rgb{0, 0, 0};
        },
        10s))
        << "the drag did not end";
    EXPECT_TRUE(WaitFor([&] { return At(swatch) == before; }));
    EXPECT_EQ(At(newestPick), newestBefore);
    ExpectIdle();
    EXPECT_EQ(At(newestPick), newestBefore);
    EXPECT_TRUE(program.Running());
}

}  // namespace
