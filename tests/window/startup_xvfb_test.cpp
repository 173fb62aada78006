// Start-up of the real program: every way it cannot start is one line on
// stderr and status 1, never Qt's abort; Qt's own options and QT_QPA_PLATFORM do
// nothing; and the program ends with success when another client destroys its window.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/x11/reply.h"
#include "support/case_name.h"
#include "support/real_program.h"
#include "support/x_session.h"

namespace {

using testsupport::PrintTo;
using xtest::OnScreen;
using xtest::Point;
using xtest::Rgb;
using xtest::WaitFor;
using namespace std::chrono_literals;

struct Outcome {
    int status = -1;  // the exit status, or 128 + the signal
    std::vector<std::string> lines;
};

// Runs the program with `environment` changed, until it ends.
Outcome RunProgram(const std::vector<std::string>& environment) {
    Outcome outcome;
    const std::optional<xtest::Outcome> run = xtest::RunToExit({}, environment);
    if (!run) return outcome;
    const int status = run->waitStatus;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream errors(run->errors);
    for (std::string line; std::getline(errors, line);) outcome.lines.push_back(line);
    return outcome;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (const std::string& line : lines) out << line << " | ";
    return out.str();
}

struct RefusalCase {
    std::string name;
    std::vector<std::string> environment;
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, IsOneLineAndStatusOne) {
    const Outcome outcome = RunProgram(GetParam().environment);
    EXPECT_EQ(outcome.status, 1) << Joined(outcome.lines);
    ASSERT_EQ(outcome.lines.size(), 1u) << Joined(outcome.lines);
    EXPECT_TRUE(outcome.lines[0].starts_with("tintovo: cannot start: ")) << outcome.lines[0];
}

const std::string kDisplay = std::getenv("DISPLAY") == nullptr ? "" : std::getenv("DISPLAY");

// clang-format off
INSTANTIATE_TEST_SUITE_P(Startup, Refusal, ::testing::Values(
    RefusalCase{"no_display", {"DISPLAY"}},
    RefusalCase{"no_display_on_wayland", {"DISPLAY", "QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-0"}},
    RefusalCase{"screen_that_does_not_exist", {"DISPLAY=" + kDisplay + ".3"}},
    RefusalCase{"xcb_on_a_screen_that_does_not_exist", {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + kDisplay + ".1"}},
    RefusalCase{"wayland_on_a_screen_that_does_not_exist", {"QT_QPA_PLATFORM=wayland", "DISPLAY=" + kDisplay + ".1"}},
    // Scales at which Qt would show no window, or none that X can make.
    RefusalCase{"scale_factor_zero", {"QT_SCALE_FACTOR=0"}},
    RefusalCase{"scale_factor_negative", {"QT_SCALE_FACTOR=-1"}},
    RefusalCase{"scale_factor_not_finite", {"QT_SCALE_FACTOR=nan"}},
    RefusalCase{"scale_factor_too_small", {"QT_SCALE_FACTOR=0.0001"}},
    RefusalCase{"scale_factor_too_large", {"QT_SCALE_FACTOR=1e9"}},
    RefusalCase{"screen_scale_factor_too_small", {"QT_SCREEN_SCALE_FACTORS=0.0001"}}),
    testsupport::CaseName<RefusalCase>);
// clang-format on

// Run on a server of depth 8 (ctest gives one per visual class).
TEST(Depth8, IsRefusedInOneLine) {
    const Outcome outcome = RunProgram({});
    EXPECT_EQ(outcome.status, 1) << Joined(outcome.lines);
    ASSERT_EQ(outcome.lines.size(), 1u) << Joined(outcome.lines);
    EXPECT_NE(outcome.lines[0].find("8-bit"), std::string::npos) << outcome.lines[0];
}

std::string SheetPath() { return ::testing::TempDir() + "tintovo-magenta.qss"; }

// Where the window's parts are: the arrow in its box, the caption of the frame
// on the left and the window's own background around the frame.
struct OptionCase {
    std::string name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};

class QtOption : public ::testing::TestWithParam<OptionCase> {
protected:
    void SetUp() override {
        for (const std::string& setting : GetParam().environment) {
            const auto equals = setting.find('=');
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        ASSERT_EQ(x.Problem(), "");
    }
    void TearDown() override {
        for (const std::string& setting : GetParam().environment) {
            unsetenv(setting.substr(0, setting.find('=')).c_str());
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

    xtest::XSession x;
    xtest::RealProgram program;
};

TEST_P(QtOption, DoesNothing) {
    std::ofstream sheet(SheetPath());
    sheet << "* { background-color: #ff00ff; }\n";
    sheet.close();
    ASSERT_EQ(program.Start(x, GetParam().arguments), "");  // the arrow shows at its place
    const Point corner = OnScreen({2, 2});
    EXPECT_NE(x.PixelAt(corner.x, corner.y), (Rgb{255, 0, 255}));
    // The frame's caption "Tintovo" starts at its left: dark text in its first 40 pixels.
    bool captionOnTheLeft = false;
    for (int y = 4; y < 16 && !captionOnTheLeft; ++y) {
        for (const Rgb& pixel : x.Row(OnScreen({8, y}).x, OnScreen({8, y}).y, 40)) {
            captionOnTheLeft = captionOnTheLeft || pixel.r + pixel.g + pixel.b < 200;
        }
    }
    EXPECT_TRUE(captionOnTheLeft);
    EXPECT_TRUE(program.Running());
    std::remove(SheetPath().c_str());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Startup, QtOption, ::testing::Values(
    OptionCase{"reverse", {"-reverse"}, {}},
    OptionCase{"geometry", {"-geometry", "50x50+0+0"}, {}},
    OptionCase{"stylesheet", {"-stylesheet", SheetPath()}, {}},
    OptionCase{"display", {"-display", ":59"}, {}},
    OptionCase{"platform", {"-platform", "wayland"}, {}},
    // QT_QPA_PLATFORM does not choose either: the program runs on X whatever it names.
    OptionCase{"wayland", {}, {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-none"}},
    OptionCase{"wayland_with_xcb_fallback", {}, {"QT_QPA_PLATFORM=wayland;xcb", "WAYLAND_DISPLAY=wayland-none"}},
    OptionCase{"offscreen", {}, {"QT_QPA_PLATFORM=offscreen"}},
    OptionCase{"minimal_then_offscreen", {}, {"QT_QPA_PLATFORM=minimal;offscreen"}},
    // Scale factors that Qt itself ignores leave the window as it is.
    OptionCase{"scale_factor_not_a_number", {}, {"QT_SCALE_FACTOR=abc"}},
    OptionCase{"scale_factor_empty", {}, {"QT_SCALE_FACTOR="}},
    OptionCase{"screen_scale_factor_zero", {}, {"QT_SCREEN_SCALE_FACTORS=0"}},
    OptionCase{"screen_scale_factor_negative", {}, {"QT_SCREEN_SCALE_FACTORS=-1"}}),
    testsupport::CaseName<OptionCase>);
// clang-format on

TEST(WindowDestroyed, EndsTheProgramWithSuccess) {
    xtest::XSession x;
    ASSERT_EQ(x.Problem(), "");
    xtest::RealProgram program;
    ASSERT_EQ(program.Start(x), "");
    // Our top-level window: the child of the root whose area holds the client corner.
    xcb_connection_t* c = x.Connection();
    auto tree = platform::Own(xcb_query_tree_reply(c, xcb_query_tree(c, x.Root()), nullptr));
    ASSERT_TRUE(tree);
    xcb_window_t window = XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto geometry =
            platform::Own(xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr));
        auto attributes = platform::Own(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (geometry && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            geometry->x == xtest::kClient.x && geometry->y == xtest::kClient.y) {
            window = children[i];
        }
    }
    ASSERT_NE(window, XCB_NONE);
    xcb_destroy_window(c, window);
    x.Sync();
    const std::optional<int> status = program.WaitExit(10s);
    ASSERT_TRUE(status) << "the program lives on without its window";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

}  // namespace
