// Picks made quickly one after another in the real program, with real pointer
// input through XTest, within Qt's double-click time and distance: a press on
// the arrow right after a click on it still drags, quick clicks on two shades
// or two held swatches pick both, and a double-click on one swatch picks once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "support/real_program.h"
#include "support/x_keyboard.h"
#include "support/x_session.h"

namespace {

using namespace std::chrono_literals;
using xtest::kArrowTip;
using xtest::kHeld;
using xtest::kRelated;
using xtest::kSwatch;
using xtest::Point;
using xtest::Rgb;
using xtest::WaitFor;

constexpr Rgb kPlum{142, 69, 133};
constexpr Rgb kTeal{0, 128, 128};
constexpr Rgb kBlack{0, 0, 0};
constexpr Point kTarget{750, 550};

std::string Html(Rgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.r, colour.g, colour.b);
    return text;
}

class ProgramQuickPicks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(x.Problem(), "");
        ASSERT_EQ(program.Start(x), "");
    }
    void TearDown() override { x.ReleaseAll(); }

    static Point At(Point client) { return xtest::OnScreen(client); }
    Rgb Shown(Point at) { return x.PixelAt(at.x, at.y).value_or(Rgb{-1, -1, -1}); }
    static Point Swatch() { return At({kSwatch.x + 14, kSwatch.y + 22}); }
    // The middle of held swatch `i`, and a point `x` across the related strip.
    static Point Held(int i) { return At({kHeld.x + 17 * i + 8, kHeld.y + 6}); }
    static Point HeldAt(int x) { return At({kHeld.x + x, kHeld.y + 6}); }
    static Point Related(int x) { return At({kRelated.x + x, kRelated.y + 6}); }

    // Drags the arrow onto a window of `colour` and drops it there.
    void Pick(Rgb colour) {
        x.ColourWindow(700, 500, 100, 100, colour);
        ASSERT_TRUE(WaitFor([&] { return Shown(kTarget) == colour; }));
        ASSERT_TRUE(x.MoveTo(At(kArrowTip)));
        x.Press();
        ASSERT_TRUE(x.MoveTo(kTarget));
        ASSERT_TRUE(WaitFor([&] { return Shown(Swatch()) == colour; }));
        x.Release();
        ASSERT_TRUE(WaitFor([&] { return Shown(Held(0)) == colour; }));
        // Back in its box before anything else happens.
        ASSERT_TRUE(WaitFor([&] { return Shown(At(kArrowTip)) == kBlack; }));
    }

    // Two clicks, 3 px apart or none, as quick as the hand and the server allow.
    // A click samples where the pointer is when the program gets to it, so a
    // second click elsewhere waits until `firstDone`.
    template <class Pred>
    void QuickClicks(Point first, Point second, Pred firstDone) {
        ASSERT_TRUE(x.MoveTo(first));
        x.Press();
        x.Release();
        ASSERT_TRUE(WaitFor(firstDone)) << "the first click picked nothing";
        ASSERT_TRUE(x.MoveTo(second));
        x.Press();
        x.Release();
    }

    // Everything before it has been handled once Ctrl+C has copied `colour`.
    void ExpectCurrentColour(Rgb colour) {
        ASSERT_TRUE(xtest::TapKey(x, xtest::kKeyC, xtest::kKeyControl));
        std::optional<std::string> copied;
        EXPECT_TRUE(WaitFor([&] { return (copied = xtest::ClipboardText(x)) == Html(colour); }))
            << "the current colour is " << copied.value_or("not on the clipboard");
    }

    // Held swatches 0, 1, ... show `colours` in order.
    bool HeldShows(std::initializer_list<Rgb> colours) {
        int i = 0;
        for (const Rgb colour : colours) {
            if (Shown(Held(i++)) != colour) return false;
        }
        return true;
    }
    std::string HeldStrip() {
        std::string out;
        for (int i = 0; i < 5; ++i) out += Html(Shown(Held(i))) + " ";
        return out;
    }

    xtest::XSession x;
    xtest::RealProgram program;
};

// Qt takes a press that quickly follows a click on the same spot for the
// second half of a double-click; on the arrow it is a press like any other.
class ArrowPressedAgain : public ProgramQuickPicks,
                          public ::testing::WithParamInterface<std::chrono::milliseconds> {};

TEST_P(ArrowPressedAgain, RightAfterAClickOnItStillDrags) {
    x.ColourWindow(700, 500, 100, 100, kPlum);
    ASSERT_TRUE(WaitFor([&] { return Shown(kTarget) == kPlum; }));
    ASSERT_TRUE(x.MoveTo(At(kArrowTip)));
    x.Press();
    x.Release();
    std::this_thread::sleep_for(GetParam());
    x.Press();
    ASSERT_TRUE(x.MoveTo(kTarget));
    EXPECT_TRUE(WaitFor([&] { return Shown(Swatch()) == kPlum; }))
        << "the swatch shows " << Shown(Swatch()) << ": the press began no drag";
    x.Release();
    EXPECT_TRUE(WaitFor([&] { return Shown(Held(0)) == kPlum; }))
        << "the drop pushed " << Shown(Held(0));
    EXPECT_TRUE(WaitFor([&] { return Shown(At(kArrowTip)) == kBlack; }));
}

INSTANTIATE_TEST_SUITE_P(After, ArrowPressedAgain, ::testing::Values(0ms, 100ms),
                         [](const auto& row) { return std::to_string(row.param.count()) + "ms"; });

TEST_F(ProgramQuickPicks, QuickClicksOnTwoShadesPickBoth) {
    ASSERT_NO_FATAL_FAILURE(Pick(kPlum));
    // Two neighbouring columns of the shades around plum.
    const Rgb first = Shown(Related(60));
    const Rgb second = Shown(Related(63));
    ASSERT_NE(first, second);
    ASSERT_NO_FATAL_FAILURE(QuickClicks(Related(60), Related(63), [&] {
        return HeldShows({first, kPlum});
    }));
    EXPECT_TRUE(WaitFor([&] {
        return HeldShows({second, first, kPlum});
    })) << "the held strip shows "
        << HeldStrip();
}

TEST_F(ProgramQuickPicks, QuickClicksOnTwoHeldSwatchesPickBoth) {
    for (const Rgb colour : {kPlum, kPlum, kTeal}) {
        ASSERT_NO_FATAL_FAILURE(Pick(colour));
    }
    ASSERT_TRUE(HeldShows({kTeal, kPlum, kPlum, kBlack}));
    // The right edge of swatch 1, then the left edge of swatch 2: plum both
    // before and after the first click shifts the strip.
    ASSERT_NO_FATAL_FAILURE(QuickClicks(HeldAt(17 + 15), HeldAt(34 + 1), [&] {
        return HeldShows({kPlum, kTeal, kPlum});
    }));
    EXPECT_TRUE(WaitFor([&] {
        return HeldShows({kPlum, kPlum, kTeal, kPlum, kPlum});
    })) << "the held strip shows "
        << HeldStrip();
}

TEST_F(ProgramQuickPicks, DoubleClickOnAHeldSwatchPicksItOnce) {
    for (const Rgb colour : {kPlum, kTeal}) {
        ASSERT_NO_FATAL_FAILURE(Pick(colour));
    }
    // The first click shifts the strip, so teal is under the second.
    ASSERT_NO_FATAL_FAILURE(QuickClicks(HeldAt(17 + 6), HeldAt(17 + 9), [] { return true; }));
    ASSERT_NO_FATAL_FAILURE(ExpectCurrentColour(kPlum));
    EXPECT_TRUE(WaitFor([&] {
        return HeldShows({kPlum, kTeal, kPlum, kBlack});
    })) << "the held strip shows "
        << HeldStrip();
}

TEST_F(ProgramQuickPicks, DoubleClickOnAShadePicksItOnce) {
    ASSERT_NO_FATAL_FAILURE(Pick(kPlum));
    const Rgb shade = Shown(Related(60));
    ASSERT_NO_FATAL_FAILURE(QuickClicks(Related(60), Related(60), [] { return true; }));
    ASSERT_NO_FATAL_FAILURE(ExpectCurrentColour(shade));
    EXPECT_TRUE(WaitFor([&] {
        return HeldShows({shade, kPlum, kBlack});
    })) << "the held strip shows "
        << HeldStrip();
}

}  // namespace
