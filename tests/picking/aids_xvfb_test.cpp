// The picking aids in the real program, on a private X server with real input
// through XTest: the magnifier beside the pointer during a drag, nudging the
// pointer with the arrow keys, and Ctrl+C.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "support/case_name.h"
#include "support/real_program.h"
#include "support/x_keyboard.h"
#include "support/x_session.h"

namespace {

using testsupport::PrintTo;
using xtest::kArrowTip;
using xtest::kHeld;
using xtest::kSwatch;
using xtest::Point;
using xtest::Rgb;
using xtest::WaitFor;
using xtest::WindowPlace;

constexpr const char* kMagnifier = "Tintovo magnifier";
constexpr int kScreenWidth = 1280;  // run-with-xvfb's default screen
constexpr int kScreenHeight = 1024;
// At scale 1: 11 x 11 cells of 8 pixels in a one-pixel frame.
constexpr int kCell = 8;
constexpr int kFrame = 1;
constexpr int kRadius = 5;

constexpr Rgb kEven{255, 0, 128};
constexpr Rgb kOdd{0, 200, 64};
// The chequer of an empty cell.
constexpr Rgb kEmptyLight{204, 204, 204};
constexpr Rgb kEmptyDark{153, 153, 153};

bool Overlap(const WindowPlace& w, int x, int y, int width, int height) {
    return w.x < x + width && x < w.x + w.width && w.y < y + height && y < w.y + w.height;
}

class ProgramAids : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(x.Problem(), "");
        ASSERT_EQ(program.Start(x), "");
    }
    void TearDown() override { x.ReleaseAll(); }

    bool Shows(Point at, Rgb colour) { return x.PixelAt(at.x, at.y) == colour; }
    static Point At(Point client) { return xtest::OnScreen(client); }
    Point SwatchPixel() const { return At({kSwatch.x + 14, kSwatch.y + 22}); }
    Point HeldPixel() const { return At({kHeld.x + 8, kHeld.y + 6}); }

    // A one-pixel checkerboard from `corner` to the screen's far corner.
    void Board(Point corner) {
        corner_ = corner;
        x.Checkerboard(corner.x, corner.y, kScreenWidth - corner.x, kScreenHeight - corner.y, kEven,
                       kOdd);
    }
    Rgb BoardAt(Point p) const {
        return (p.x - corner_.x + p.y - corner_.y) % 2 == 0 ? kEven : kOdd;
    }

    void StartDrag() {
        ASSERT_TRUE(x.MoveTo(At(kArrowTip)));
        x.Press();
        // The arrow leaves its box once the drag has begun.
        ASSERT_TRUE(WaitFor([&] { return !Shows(At(kArrowTip), {0, 0, 0}); }));
    }

    // Empty when every cell of `m` shows the pixel at its place around `tip`.
    std::string WrongCell(const WindowPlace& m, Point tip) {
        for (int dy = -kRadius; dy <= kRadius; ++dy) {
            for (int dx = -kRadius; dx <= kRadius; ++dx) {
                const Point pixel{tip.x + dx, tip.y + dy};
                const Point cell = Cell(m, dx, dy);
                const Rgb shown = x.PixelAt(cell.x, cell.y).value_or(Rgb{-1, -1, -1});
                const bool onScreen = pixel.x < kScreenWidth && pixel.y < kScreenHeight;
                const bool right = onScreen ? shown == BoardAt(pixel)
                                            : shown == kEmptyLight || shown == kEmptyDark;
                if (!right) {
                    std::ostringstream out;
                    out << "cell " << dx << ", " << dy << (onScreen ? "" : " (off the screen)")
                        << " shows " << shown;
                    return out.str();
                }
            }
        }
        return {};
    }

    std::optional<WindowPlace> Magnifier() { return xtest::ViewableWindowNamed(x, kMagnifier); }
    // The middle of the cell that shows the pixel at (dx, dy) from the centre.
    static Point Cell(const WindowPlace& m, int dx, int dy) {
        return {m.x + kFrame + (dx + kRadius) * kCell + kCell / 2,
                m.y + kFrame + (dy + kRadius) * kCell + kCell / 2};
    }

    xtest::XSession x;
    xtest::RealProgram program;
    Point corner_;
};

struct MagnifierCase {
    const char* name;
    Point tip;
    bool turnsLeft;  // near the right edge it goes to the pointer's left
};

class ProgramMagnifier : public ProgramAids, public ::testing::WithParamInterface<MagnifierCase> {};

TEST_P(ProgramMagnifier, ShowsThePixelUnderTheTipBesideThePointerAndGoesAtTheDrop) {
    const MagnifierCase& c = GetParam();
    Board({600, 500});
    ASSERT_TRUE(WaitFor([&] { return Shows(c.tip, BoardAt(c.tip)); }));
    ASSERT_FALSE(Magnifier()) << "a magnifier before any drag";

    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(x.MoveTo(c.tip));
    std::optional<WindowPlace> m;
    ASSERT_TRUE(WaitFor([&] { return (m = Magnifier()) && Shows(Cell(*m, 0, 0), BoardAt(c.tip)); }))
        << "no magnifier showing the pixel under the tip";
    EXPECT_EQ(m->width, 11 * kCell + 2 * kFrame);
    EXPECT_EQ(m->height, m->width);

    // Wholly on the screen, clear of the arrow (32 x 32, tip at 15, 7) and of
    // the pixels around the tip.
    EXPECT_GE(m->x, 0);
    EXPECT_GE(m->y, 0);
    EXPECT_LE(m->x + m->width, kScreenWidth);
    EXPECT_LE(m->y + m->height, kScreenHeight);
    EXPECT_FALSE(Overlap(*m, c.tip.x - 15, c.tip.y - 7, 32, 32)) << "covers the arrow";
    EXPECT_FALSE(Overlap(*m, c.tip.x - kRadius, c.tip.y - kRadius, 11, 11))
        << "covers the pixels around the tip";
    EXPECT_EQ(m->x + m->width <= c.tip.x - 15, c.turnsLeft) << "on the wrong side, at " << m->x;

    // Every cell shows its pixel of the board, or the empty chequer off the
    // screen, once the magnifier has painted at its place.
    std::string wrong;
    EXPECT_TRUE(WaitFor([&] { return (wrong = WrongCell(*m, c.tip)).empty(); })) << wrong;
    // The tick reads the same pixel that the magnifier shows in its centre.
    EXPECT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), BoardAt(c.tip)); }));

    x.Release();
    EXPECT_TRUE(WaitFor([&] { return !Magnifier(); })) << "the magnifier stayed after the drop";
    EXPECT_TRUE(WaitFor([&] { return Shows(HeldPixel(), BoardAt(c.tip)); }));
}

INSTANTIATE_TEST_SUITE_P(Where, ProgramMagnifier,
                         ::testing::Values(MagnifierCase{"Middle", {801, 602}, false},
                                           MagnifierCase{"BottomRightCorner", {1279, 1023}, true}),
                         testsupport::CaseName<MagnifierCase>);

TEST_F(ProgramAids, ArrowKeysMoveThePointerByOnePhysicalPixelAndTheDropTakesTheLast) {
    Board({600, 500});
    Point at{800, 700};
    ASSERT_TRUE(WaitFor([&] { return Shows(at, BoardAt(at)); }));
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(x.MoveTo(at));
    ASSERT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), BoardAt(at)); }));

    struct Step {
        std::uint32_t key;
        std::uint32_t modifier;
        int dx;
        int dy;
    };
    const Step steps[] = {
        {xtest::kKeyRight, 0, 1, 0},
        {xtest::kKeyDown, 0, 0, 1},
        {xtest::kKeyLeft, 0, -1, 0},
        {xtest::kKeyUp, 0, 0, -1},
        {xtest::kKeyRight, xtest::kKeyShift, 10, 0},
        {xtest::kKeyDown, xtest::kKeyShift, 0, 10},
        {xtest::kKeyLeft, xtest::kKeyShift, -10, 0},
        {xtest::kKeyUp, xtest::kKeyShift, 0, -10},
        {xtest::kKeyRight, 0, 1, 0},
    };
    for (const Step& step : steps) {
        const Point want{at.x + step.dx, at.y + step.dy};
        SCOPED_TRACE("to " + std::to_string(want.x) + "," + std::to_string(want.y));
        ASSERT_TRUE(xtest::TapKey(x, step.key, step.modifier));
        ASSERT_TRUE(WaitFor([&] {
            const Point p = x.PointerPos();
            return p.x == want.x && p.y == want.y;
        })) << "the pointer is at "
            << x.PointerPos().x << "," << x.PointerPos().y;
        at = want;
        EXPECT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), BoardAt(at)); }))
            << "the swatch shows " << *x.PixelAt(SwatchPixel().x, SwatchPixel().y);
    }
    // Only the steps moved it: the last pixel is one right of the start, the odd colour.
    EXPECT_EQ(at.x, 801);
    EXPECT_EQ(at.y, 700);
    x.Release();
    EXPECT_TRUE(WaitFor([&] { return Shows(HeldPixel(), BoardAt(at)); }))
        << "the held strip shows " << *x.PixelAt(HeldPixel().x, HeldPixel().y);
}

TEST_F(ProgramAids, CtrlCAfterADropCopiesTheHtmlForm) {
    const Rgb plum{142, 69, 133};
    x.ColourWindow(700, 500, 100, 100, plum);
    const Point target{750, 550};
    ASSERT_TRUE(WaitFor([&] { return Shows(target, plum); }));
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(x.MoveTo(target));
    ASSERT_TRUE(WaitFor([&] { return Shows(SwatchPixel(), plum); }));
    x.Release();
    ASSERT_TRUE(WaitFor([&] { return Shows(HeldPixel(), plum); }));

    // With no window manager the keyboard follows the pointer: back over the window.
    ASSERT_TRUE(x.MoveTo(SwatchPixel()));
    ASSERT_TRUE(xtest::TapKey(x, xtest::kKeyC, xtest::kKeyControl));
    std::optional<std::string> pasted;
    EXPECT_TRUE(WaitFor([&] { return (pasted = xtest::ClipboardText(x)) == "#8E4585"; }))
        << "the clipboard holds " << pasted.value_or("nothing");
}

}  // namespace
