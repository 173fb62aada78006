// The drag aids against a screen held in memory: the magnifier shows the area
// of each tick's one read and goes at the drop, the arrow keys nudge the
// pointer during a drag and only then, and a screen that cannot read an area
// switches both off.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "picking/magnifier.h"
#include "platform/scroll_bar.h"
#include "support/form_fixture.h"
#include "support/form_probe.h"

namespace {

using colour::ColorValue;
using colour::Compose;
using platform::kInvalidPixel;
using platform::ScreenPoint;

// Every pixel of the screen a colour of its own.
ColorValue Unique(ScreenPoint p) {
    return Compose(p.x % 256, p.y % 256, 16 * (p.x / 256) + p.y / 256);
}

QImage UniqueScreen() {
    QImage image(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const ColorValue c = Unique({x, y});
            image.setPixel(x, y, qRgb(c & 255, (c >> 8) & 255, (c >> 16) & 255));
        }
    }
    return image;
}

class AidsTest : public testsupport::FormOnMemoryScreen, public ::testing::Test {
protected:
    AidsTest() : FormOnMemoryScreen(UniqueScreen()) {}
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Show()); }
    void TearDown() override {
        if (Timer()->isActive()) ReleaseArrow();
    }

    picking::Magnifier* Magnifier() { return Find<picking::Magnifier>(form, "Magnifier"); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(form.windowHandle(), key, modifiers);
    }
};

TEST_F(AidsTest, MagnifierShowsTheAreaOfTheTicksOneReadBesideThePointer) {
    const ScreenPoint at{500, 420};  // outside the window, which ends at 338, 307
    ASSERT_NO_FATAL_FAILURE(StartDragAt(at));
    QTRY_VERIFY(Magnifier() != nullptr && Magnifier()->isVisible());
    picking::Magnifier& m = *Magnifier();
    QTRY_COMPARE(m.Shown().centre, at);
    EXPECT_EQ(Swatch(), Unique(at));
    for (int dy = -5; dy <= 5; ++dy) {
        for (int dx = -5; dx <= 5; ++dx) {
            ASSERT_EQ(m.Shown().At(dx, dy), Unique({at.x + dx, at.y + dy})) << dx << "," << dy;
        }
    }
    // Painted 8 to a pixel inside a one-pixel frame: the centre cell's middle.
    EXPECT_EQ(m.Picture().pixelColor(1 + 5 * 8 + 4, 1 + 5 * 8 + 4).rgb() & 0xFFFFFF,
              QColor(Unique(at) & 255, (Unique(at) >> 8) & 255, Unique(at) >> 16).rgb() & 0xFFFFFF);
    // No second read for the magnifier: one pixel read per sample.
    EXPECT_EQ(screen.Reads(), screen.ContextsAcquired());

    const QRect place = m.geometry();
    EXPECT_FALSE(place.intersects(QRect(at.x - 15, at.y - 7, 32, 32))) << "covers the arrow";
    EXPECT_FALSE(place.intersects(QRect(at.x - 5, at.y - 5, 11, 11))) << "covers the area";
    EXPECT_TRUE(m.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(m.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(m.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(m.windowType(), Qt::ToolTip);  // no taskbar entry

    ReleaseArrow();
    EXPECT_FALSE(m.isVisible());
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_EQ(form.HeldColorList[0], Unique(at));
}

TEST_F(AidsTest, OffTheScreenTheAreaIsEmptyAndTheReadStaysExact) {
    const ScreenPoint corner{799, 0};
    ASSERT_NO_FATAL_FAILURE(StartDragAt(corner));
    QTRY_VERIFY(Magnifier() != nullptr && Magnifier()->isVisible() &&
                Magnifier()->Shown().centre == corner);
    const platform::PixelArea& area = Magnifier()->Shown();
    EXPECT_EQ(area.At(0, 0), Unique(corner));
    EXPECT_EQ(area.At(-5, 5), Unique({794, 5}));
    EXPECT_EQ(area.At(1, 0), kInvalidPixel);
    EXPECT_EQ(area.At(0, -1), kInvalidPixel);
    EXPECT_EQ(Swatch(), Unique(corner));
    // It turned to the left of the arrow and stayed on the screen.
    EXPECT_LE(Magnifier()->geometry().right(), corner.x - 15);
    EXPECT_GE(Magnifier()->geometry().top(), 0);
}

TEST_F(AidsTest, ArrowKeysNudgeThePointerDuringADragAndTheDropTakesTheLastPixel) {
    ScreenPoint at{500, 420};
    ASSERT_NO_FATAL_FAILURE(StartDragAt(at));
    QTRY_COMPARE(Swatch(), Unique(at));
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int dx;
        int dy;
    };
    const Step steps[] = {{Qt::Key_Right, {}, 1, 0},
                          {Qt::Key_Down, {}, 0, 1},
                          {Qt::Key_Left, Qt::ShiftModifier, -10, 0},
                          {Qt::Key_Up, Qt::ShiftModifier, 0, -10},
                          {Qt::Key_Left, {}, -1, 0}};
    for (const Step& step : steps) {
        Key(step.key, step.modifiers);
        at = {at.x + step.dx, at.y + step.dy};
        ASSERT_EQ(screen.GetCursorPos().at, at);
        QTRY_COMPARE(Swatch(), Unique(at));
    }
    ReleaseArrow();
    EXPECT_EQ(form.HeldColorList[0], Unique({490, 411}));

    // Outside a drag the keys are the slider's again, and the pointer stays.
    auto* red = Find<platform::ScrollBar>(form, "SRed");
    red->setFocus();
    const int before = red->value();
    Key(Qt::Key_Right);
    EXPECT_EQ(red->value(), before + 1);
    EXPECT_EQ(screen.GetCursorPos().at, at);
}

TEST_F(AidsTest, NudgingStopsAtTheScreensEdge) {
    ASSERT_NO_FATAL_FAILURE(StartDragAt({3, 2}));
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(screen.GetCursorPos().at, (ScreenPoint{0, 0}));
    QTRY_COMPARE(Swatch(), Unique({0, 0}));
}

// Where the magnifier itself covers the pointer, a read would take its pixels:
// that read is refused, so the pick keeps its colour, and the magnifier moves away.
TEST_F(AidsTest, AReadUnderTheMagnifierIsRefused) {
    const ScreenPoint at{500, 420};
    ASSERT_NO_FATAL_FAILURE(StartDragAt(at));
    QTRY_VERIFY(Magnifier() != nullptr && Magnifier()->isVisible() &&
                Magnifier()->Shown().centre == at);
    const QRect place = Magnifier()->geometry();  // physical too, at scale 1
    const ScreenPoint under{place.center().x(), place.center().y()};
    ASSERT_EQ(Swatch(), Unique(at));

    screen.MovePointer(under);
    const long reads = screen.Reads();
    Tick();
    EXPECT_EQ(screen.Reads(), reads) << "read the magnifier's own pixels";
    EXPECT_EQ(Swatch(), Unique(at));
    ASSERT_TRUE(Magnifier()->isVisible());
    EXPECT_FALSE(Magnifier()->geometry().contains(place.center())) << "stayed over the pointer";

    Tick();
    EXPECT_EQ(Swatch(), Unique(under));
}

// As on a Wayland session: the drag works as ever, with no magnifier and no nudging.
TEST_F(AidsTest, AScreenThatCannotReadAnAreaGetsNoAids) {
    screen.SetAreaReadable(false);
    const ScreenPoint at{500, 420};
    ASSERT_NO_FATAL_FAILURE(StartDragAt(at));
    QTRY_COMPARE(Swatch(), Unique(at));
    const long ticks = screen.ContextsAcquired();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.ContextsAcquired() >= ticks + 3; }));
    Key(Qt::Key_Right);
    EXPECT_EQ(screen.GetCursorPos().at, at);
    EXPECT_TRUE(Magnifier() == nullptr || !Magnifier()->isVisible());
    ReleaseArrow();
    EXPECT_EQ(form.HeldColorList[0], Unique(at));
}

}  // namespace
