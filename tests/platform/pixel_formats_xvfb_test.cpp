// The real program picks exact colours on X servers of every pixel format
// (ctest runs this once per server, see CMakeLists.txt): drops on windows that
// another client painted read what the server itself reports for that pixel,
// GetImage plus QueryColors by each channel's top byte. The program paints its
// swatch and held strip with what it picked, so what the server reports there
// must match the target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/x11/reply.h"
#include "support/real_program.h"
#include "support/x_session.h"

namespace {

using xtest::kArrowTip;
using xtest::kHeld;
using xtest::kSwatch;
using xtest::OnScreen;
using xtest::Point;
using xtest::Rgb;
using xtest::WaitFor;

struct Colour {
    const char* name;
    Rgb rgb;
};
// Asked for as #RRGGBB; the server stores its nearest pixel.
constexpr Colour kColours[] = {
    {"orange", {255, 128, 0}}, {"white", {255, 255, 255}}, {"six_bit_13", {0, 52, 0}},
    {"plum", {142, 69, 133}},  {"near_black", {1, 2, 3}},  {"mid_grey", {127, 127, 127}},
    {"pale", {250, 240, 230}},
};

std::uint16_t Wide(int level) { return static_cast<std::uint16_t>(level << 8); }

class Picking : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(x.Problem(), "");
        ASSERT_EQ(program.Start(x), "");
    }
    void TearDown() override { x.ReleaseAll(); }

    std::optional<Rgb> At(Point p) { return x.PixelAt(p.x, p.y); }

    // Drags the arrow to `target` and drops it there once the swatch shows `expected`.
    void DropOn(Point target, Rgb expected) {
        const Point swatch = OnScreen({kSwatch.x + 14, kSwatch.y + 22});
        ASSERT_TRUE(x.MoveTo(OnScreen(kArrowTip)));
        x.Press();
        ASSERT_TRUE(x.MoveTo(target));
        EXPECT_TRUE(WaitFor([&] { return At(swatch) == expected; }))
            << "swatch shows " << At(swatch).value_or(Rgb{-1, -1, -1});
        x.Release();
        const Point held = OnScreen({kHeld.x + 8, kHeld.y + 6});
        EXPECT_TRUE(WaitFor([&] { return At(held) == expected; }))
            << "held strip shows " << At(held).value_or(Rgb{-1, -1, -1});
        EXPECT_TRUE(WaitFor([&] { return At(OnScreen(kArrowTip)) == Rgb{0, 0, 0}; }));
    }

    xtest::XSession x;
    xtest::RealProgram program;
};

TEST_F(Picking, DropsReadWhatTheServerReports) {
    for (const Colour& colour : kColours) {
        SCOPED_TRACE(colour.name);
        x.ColourWindow(600, 400, 200, 200, colour.rgb);
        const Point target{700, 500};
        const std::optional<Rgb> truth = At(target);
        ASSERT_TRUE(truth);
        DropOn(target, *truth);
    }
}

// Two X screens on one display: the program runs on screen 0, the drop lands
// on screen 1, where the same coordinates show another colour.
TEST_F(Picking, DropOnTheOtherScreenReadsThatScreen) {
    xcb_connection_t* c = x.Connection();
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    ASSERT_GE(roots.rem, 2) << "run on a display with two X screens";
    xcb_screen_next(&roots);
    const xcb_screen_t& other = *roots.data;

    const Rgb here{200, 30, 30};
    const Rgb there{30, 60, 220};
    x.ColourWindow(600, 400, 200, 200, here);
    auto colour = platform::Own(xcb_alloc_color_reply(
        c, xcb_alloc_color(c, other.default_colormap, Wide(there.r), Wide(there.g), Wide(there.b)),
        nullptr));
    ASSERT_TRUE(colour);
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {colour->pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, other.root, 600, 400, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, other.root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    x.Sync();

    const Point swatch = OnScreen({kSwatch.x + 14, kSwatch.y + 22});
    ASSERT_TRUE(x.MoveTo(OnScreen(kArrowTip)));
    x.Press();
    // XTest motion stays on the current screen; a warp goes to the other.
    xcb_warp_pointer(c, XCB_NONE, other.root, 0, 0, 0, 0, 700, 500);
    x.Sync();
    auto onOther = [&] {
        auto reply =
            platform::Own(xcb_query_pointer_reply(c, xcb_query_pointer(c, other.root), nullptr));
        return reply && reply->same_screen != 0 && reply->root_x == 700 && reply->root_y == 500;
    };
    ASSERT_TRUE(WaitFor(onOther));
    EXPECT_TRUE(WaitFor([&] { return At(swatch) == there; }))
        << "swatch shows " << At(swatch).value_or(Rgb{-1, -1, -1});
    x.Release();
    const Point held = OnScreen({kHeld.x + 8, kHeld.y + 6});
    EXPECT_TRUE(WaitFor([&] { return At(held) == there; }))
        << "held strip shows " << At(held).value_or(Rgb{-1, -1, -1});
}

}  // namespace
