// The real program, as a user starts it: drag its arrow onto another window
// with the real pointer and look at what its window shows afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/x11/reply.h"
#include "support/real_program.h"
#include "support/x_session.h"

namespace {

using xtest::kArrowTip;
using xtest::kHeld;
using xtest::kSwatch;
using xtest::Point;
using xtest::Rgb;
using xtest::WaitFor;

// Starts the real program on an X display and judges it by pixels alone, through an X connection
// that the test also uses to paint windows and move the pointer. The fixture starts the program
// and looks for its caption among the root's children before a test body runs. The test then
// paints a plum window, checks that neither readout is plum yet, and drags the arrow over. The
// program and the server react in their own time, so a new colour is awaited with WaitFor rather
// than read once.
constexpr std::string_view kCaption = "Tintovo 3.0 by Quarnel";

class ProgramPicking : public ::testing::Test {
protected:
    // The order matters: the program is started on the session, so the session has to be usable
    // first. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_EQ(x.Problem(), "");
        ASSERT_EQ(program.Start(x), "");
        ASSERT_TRUE(HasWindow()) << "no top-level window captioned " << kCaption;
    }

    // An ASSERT that fails between Press and Release leaves the body early, so the input is let go
    // here as well.
    void TearDown() override { x.ReleaseAll(); }

    static Point At(Point client) { return xtest::OnScreen(client); }
    // A pixel that can't be read gives an empty optional, which equals no colour and so counts as
    // not shown.
    bool Shows(Point at, Rgb colour) { return x.PixelAt(at.x, at.y) == colour; }

    // A viewable top-level window with our caption.
    bool HasWindow() {
        xcb_connection_t* c = x.Connection();
        auto tree = platform::Own(xcb_query_tree_reply(c, xcb_query_tree(c, x.Root()), nullptr));
        if (!tree) return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            auto name = platform::Own(
                xcb_get_property_reply(c,
                                       xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                                       nullptr));
            if (!name || name->format != 8) continue;
            const std::string_view text(
                static_cast<const char*>(xcb_get_property_value(name.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
            if (text == kCaption) return true;
        }
        return false;
    }

    // Members are destroyed in reverse order, so the program goes before the session it was
    // started on.
    xtest::XSession x;
    xtest::RealProgram program;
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
    EXPECT_TRUE(WaitFor([&] { return Shows(swatch, plum); }))
        << "swatch shows " << *x.PixelAt(swatch.x, swatch.y);
    x.Release();

    EXPECT_TRUE(WaitFor([&] { return Shows(held, plum); }))
        << "held strip shows " << *x.PixelAt(held.x, held.y);
    // One read is enough: the swatch was plum before the release, and this checks that the drop
    // left it so.
    EXPECT_TRUE(Shows(swatch, plum));
    // The arrow is back in its box.
    EXPECT_TRUE(WaitFor([&] { return Shows(At(kArrowTip), {0, 0, 0}); }));
}

}  // namespace
