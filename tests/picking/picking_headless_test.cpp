// Sampling the screen and the pick gestures, against a screen held in memory.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "platform/widgets/picture_box.h"
#include "platform/widgets/scroll_bar.h"
#include "support/form_fixture.h"
#include "support/form_probe.h"

namespace {

using colour::ColorValue;
using colour::Compose;

// Each case sets the sliders or fills the screen, drives the form with a direct `SampleScreen`
// call or with mouse events, then reads back the widgets, the held list and the related strip.
// gtest builds a new fixture per test, so the held list and the sliders carry nothing over from
// one case to the next.
class PickingTest : public testsupport::FormOnMemoryScreen, public ::testing::Test {
protected:
    // A fatal failure inside `Show` only returns from `Show`; the wrapper makes it fatal here too,
    // and gtest then skips the test body.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Show()); }

    // The whole screen takes one colour, so a sample reads the same value wherever the pointer is
    // on it.
    void ShowOnScreen(ColorValue colour) { screen.Fill(colour); }
    // Red is the low byte of the long value: (10, 20, 30) gives 10 + 256 * 20 + 65536 * 30 =
    // 1971210 in Text3. Text2 is not covered here, so cases that care about the hex text check it
    // themselves.
    void ExpectReadoutsOf(int red, int green, int blue) {
        EXPECT_EQ(Swatch(), Compose(red, green, blue));
        EXPECT_EQ(Slider("SRed")->value(), red);
        EXPECT_EQ(Slider("SGreen")->value(), green);
        EXPECT_EQ(Slider("SBlue")->value(), blue);
        EXPECT_EQ(Text("Text1"), "RGB(" + std::to_string(red) + ", " + std::to_string(green) +
                                     ", " + std::to_string(blue) + ")");
        EXPECT_EQ(Text("Text3"), std::to_string(Compose(red, green, blue)));
    }
};

TEST_F(PickingTest, SampleRunsApplySlidersOnlyForSlidersThatChange) {
    SetSliders(10, 20, 30);
    // Created after `SetSliders`, so the repaints of that setup are not counted.
    PaintCounter repaints(Box("RelatedColors"));  // one immediate repaint per ApplySliders

    ShowOnScreen(Compose(10, 20, 30));
    Find<QLineEdit>(form, "Text2")->setText("typed");
    form.SampleScreen();
    EXPECT_EQ(repaints.count, 0);
    EXPECT_EQ(Text("Text2"), "#0A141E");  // still corrected by the sample itself

    ShowOnScreen(Compose(10, 99, 30));
    form.SampleScreen();
    // Only green differs, 20 to 99, so one slider fires.
    EXPECT_EQ(repaints.count, 1);
    ExpectReadoutsOf(10, 99, 30);

    ShowOnScreen(Compose(200, 0, 255));
    form.SampleScreen();
    // The counter is cumulative: 1 from before plus 3, as red, green and blue all move.
    EXPECT_EQ(repaints.count, 4);
    ExpectReadoutsOf(200, 0, 255);
    EXPECT_EQ(Text("Text2"), "#C800FF");
}

TEST_F(PickingTest, PointerAtRestChangesNothingAfterTheFirstSample) {
    ShowOnScreen(Compose(1, 2, 3));
    form.SampleScreen();
    ExpectReadoutsOf(1, 2, 3);

    // The spies come after the first sample, which is allowed to change things. `textChanged`
    // fires only when the text differs, so rewriting the same text would not show up here.
    QSignalSpy text1(Find<QLineEdit>(form, "Text1"), &QLineEdit::textChanged);
    QSignalSpy text2(Find<QLineEdit>(form, "Text2"), &QLineEdit::textChanged);
    QSignalSpy text3(Find<QLineEdit>(form, "Text3"), &QLineEdit::textChanged);
    QSignalSpy red(Slider("SRed"), &QAbstractSlider::valueChanged);
    PaintCounter swatchPaints(Box("PicColorDis"));
    for (int tick = 0; tick < 5; ++tick) {
        form.SampleScreen();
    }
    EXPECT_EQ(text1.count() + text2.count() + text3.count() + red.count(), 0);
    EXPECT_EQ(swatchPaints.count, 0);
}

TEST_F(PickingTest, UnreadablePixelLeavesEverythingAsItWas) {
    ShowOnScreen(Compose(40, 50, 60));
    form.SampleScreen();
    const QImage strip = RelatedStrip();

    screen.MovePointer({-5, 10});  // left of every monitor
    form.SampleScreen();
    ExpectReadoutsOf(40, 50, 60);
    EXPECT_EQ(RelatedStrip(), strip);
    EXPECT_EQ(screen.OpenContexts(), 0);
    // One context per sample: the failed read acquires one too, and the check above shows that it
    // is given back.
    EXPECT_EQ(screen.ContextsAcquired(), 2);
}

TEST_F(PickingTest, SampleRewritesReadoutsTheUserTypedOver) {
    // 255 is pure red, since red is the low byte.
    ShowOnScreen(255);
    form.SampleScreen();
    Find<QLineEdit>(form, "Text1")->setText("rgb(255, 0, 0)");
    // A sample compares this field as text, so "0255" is replaced; a drop compares it as a number
    // and would leave it.
    Find<QLineEdit>(form, "Text3")->setText("0255");  // same number, other text
    form.SampleScreen();
    EXPECT_EQ(Text("Text1"), "RGB(255, 0, 0)");
    EXPECT_EQ(Text("Text3"), "255");
}

TEST_F(PickingTest, PressLiftsTheArrowAndReleaseDropsIt) {
    platform::PictureBox* arrowBox = Box("Picture1");
    auto* timer = Find<QTimer>(form, "Timer1");
    // Taken before the press, so that it can show the strip standing still through the whole drag.
    const QImage stripBefore = RelatedStrip();
    ShowOnScreen(Compose(255, 0, 0));

    PressArrow();
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(form.UpdateRelated);
    EXPECT_FALSE(arrowBox->HasPicture());
    EXPECT_TRUE(arrowBox->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(arrowBox->cursor().hotSpot(), QPoint(15, 7));

    // The ticks follow the pointer; the related strip waits for the drop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Swatch() == Compose(255, 0, 0); }));
    ShowOnScreen(Compose(0, 128, 64));
    // Waits for a tick to pick up the second colour before the release; otherwise the drop could
    // still push red.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Text("Text3") == std::to_string(Compose(0, 128, 64)); }));
    EXPECT_EQ(RelatedStrip(), stripBefore);

    ReleaseArrowAt(testsupport::kAwayFromTheArrow);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(form.UpdateRelated);
    EXPECT_TRUE(arrowBox->HasPicture());
    EXPECT_FALSE(arrowBox->testAttribute(Qt::WA_SetCursor));
    ExpectReadoutsOf(0, 128, 64);
    EXPECT_EQ(Text("Text2"), "#008040");
    EXPECT_EQ(form.HeldColorList[0], Compose(0, 128, 64));
    // One drop pushes one entry; the rest of the list is still at its initial zeros.
    EXPECT_EQ(form.HeldColorList[1], 0);
    // Repainted around the dropped colour: (0, 128, 64) has BelowSpan 0, so it is the first column.
    ASSERT_FALSE(RelatedStrip().isNull());
    EXPECT_EQ(RelatedStrip().pixelColor(0, 0), QColor(0, 128, 64));
    EXPECT_FALSE(Box("HoldColors")->BackingImage().isNull());
}

TEST_F(PickingTest, ReleaseBeforeTheFirstTickDropsTheStartingSwatch) {
    // Read from the window before the click, so the case does not depend on which colour the form
    // starts with.
    const ColorValue face = Swatch();
    Find<QLineEdit>(form, "Text3")->setText("not a number");
    ClickArrow();

    const colour::ChannelTexts texts = colour::ChannelTextsOf(face);
    EXPECT_EQ(Swatch(), face);
    EXPECT_EQ(Text("Text1"), colour::RgbReadout(texts));
    EXPECT_EQ(Text("Text2"), colour::HtmlReadout(texts));
    EXPECT_EQ(Text("Text3"), std::to_string(face));
    EXPECT_EQ(form.HeldColorList[0], face);
}

TEST_F(PickingTest, DropComparesTheLongReadoutAsANumber) {
    SetSliders(255, 0, 0);
    Find<QLineEdit>(form, "Text3")->setText("0255");
    ClickArrow();
    EXPECT_EQ(Text("Text3"), "0255");
    // "0255" reads as 255 and is left alone, while "255px" does not count as a number and is
    // rewritten.
    Find<QLineEdit>(form, "Text3")->setText("255px");
    ClickArrow();
    EXPECT_EQ(Text("Text3"), "255");
}

TEST_F(PickingTest, SecondButtonRepeatsPressAndEveryReleaseDrops) {
    SetSliders(9, 9, 9);
    PressArrow();
    PressArrow(Qt::RightButton);
    ReleaseArrow();
    EXPECT_FALSE(Find<QTimer>(form, "Timer1")->isActive());
    ReleaseArrow(Qt::RightButton);
    EXPECT_EQ(form.HeldColorList[0], Compose(9, 9, 9));
    EXPECT_EQ(form.HeldColorList[1], Compose(9, 9, 9));
    // Two presses and two releases leave two entries, so a press pushes nothing itself.
    EXPECT_EQ(form.HeldColorList[2], 0);
}

TEST_F(PickingTest, ClickOnTheRelatedStripKeepsItsShades) {
    SetSliders(100, 120, 140);
    const QImage strip = RelatedStrip();
    // The click samples the in-memory screen, not the strip's own painting, so this fill stands
    // for the shade under the pointer.
    ShowOnScreen(Compose(80, 100, 120));
    QTest::mouseClick(Box("RelatedColors"), Qt::LeftButton, {}, QPoint(20, 8));
    ExpectReadoutsOf(80, 100, 120);
    EXPECT_EQ(form.HeldColorList[0], Compose(80, 100, 120));
    // All three sliders moved by 20, yet the strip is unchanged, so the next shade can be picked
    // from the same ramp.
    EXPECT_EQ(RelatedStrip(), strip);
    EXPECT_TRUE(form.UpdateRelated);
}

TEST_F(PickingTest, ClickOnTheHeldStripRepaintsTheShadesOnlyForANewColour) {
    SetSliders(100, 120, 140);
    const QImage strip = RelatedStrip();
    ShowOnScreen(Compose(100, 120, 140));  // the newest held swatch equals the sliders
    QTest::mouseClick(Box("HoldColors"), Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_EQ(RelatedStrip(), strip);
    // The pick is still held although the colour did not change; the second click below finds it
    // moved to entry 1.
    EXPECT_EQ(form.HeldColorList[0], Compose(100, 120, 140));

    ShowOnScreen(Compose(0, 0, 0));
    QTest::mouseClick(Box("HoldColors"), Qt::LeftButton, {}, QPoint(5, 8));
    ExpectReadoutsOf(0, 0, 0);
    EXPECT_EQ(form.HeldColorList[0], 0);
    EXPECT_EQ(form.HeldColorList[1], Compose(100, 120, 140));
    EXPECT_EQ(RelatedStrip().pixelColor(0, 0), QColor(0, 0, 0));  // black starts its own ramp
}

// Each read says what it is: a drag's reads lead a screen that captures as the
// pointer moves, and a strip click's read is of the pixel under the pointer.
TEST_F(PickingTest, ReadsSayWhetherTheyAreADragsReads) {
    QTest::mouseClick(Box("HoldColors"), Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_EQ(screen.LastReadKind(), platform::ReadKind::Pointer);
    PressArrow();
    Tick();
    EXPECT_EQ(screen.LastReadKind(), platform::ReadKind::Drag);
    ReleaseArrow();
    // Clicked after a drag to show that the drag kind does not outlast the release.
    QTest::mouseClick(Box("RelatedColors"), Qt::LeftButton, {}, QPoint(20, 8));
    EXPECT_EQ(screen.LastReadKind(), platform::ReadKind::Pointer);
}

}  // namespace

// SampleScreen lets pending events run between reading the pixel and setting the
// sliders. Each case queues one event before a sample and checks what ran inside it.
TEST_F(PickingTest, ReleaseQueuedBeforeASampleDropsInsideIt) {
    auto* timer = Find<QTimer>(form, "Timer1");
    PressArrow();
    ShowOnScreen(Compose(12, 34, 56));
    QueueArrowRelease();

    form.SampleScreen();

    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(form.UpdateRelated);
    // The drop ran before the sliders were set, so the colour just read must already be the one
    // that a drop pushes.
    EXPECT_EQ(form.HeldColorList[0], Compose(12, 34, 56));
    ExpectReadoutsOf(12, 34, 56);
}

// A word selected in Text1 right after the drop, in the same pass, stays
// selected: the sample does not write the readouts again after the pass.
TEST_F(PickingTest, SelectionQueuedAfterTheDropInsideASampleStays) {
    PressArrow();
    ShowOnScreen(Compose(12, 34, 56));
    QueueArrowRelease();
    QLineEdit* text1 = Line("Text1");
    // Queued behind the release, so it runs after the drop. Setting a line edit's text clears its
    // selection, which makes the selection a witness for any later write.
    QMetaObject::invokeMethod(
        text1, [text1] { text1->setSelection(0, 3); }, Qt::QueuedConnection);

    form.SampleScreen();

    EXPECT_EQ(text1->selectedText().toStdString(), "RGB");
    ExpectReadoutsOf(12, 34, 56);
}

TEST_F(PickingTest, TickQueuedBeforeASampleStartsNoSecondSample) {
    auto* timer = Find<QTimer>(form, "Timer1");
    PressArrow();
    // A stopped timer has no valid id, and the event posted below would then match nothing and
    // prove nothing.
    ASSERT_TRUE(timer->isActive());
    ShowOnScreen(Compose(1, 2, 3));
    // A baseline, so that only contexts acquired from here on count.
    const long before = screen.ContextsAcquired();
    // `postEvent` takes ownership of the event, and QTimer emits its timeout only for its own id.
    QCoreApplication::postEvent(timer, new QTimerEvent(timer->timerId()));

    form.SampleScreen();

    EXPECT_EQ(screen.ContextsAcquired() - before, 1) << "a tick inside the sample sampled again";
    EXPECT_EQ(screen.OpenContexts(), 0);
    // Ends the drag, so the timer is not left running when the form is torn down.
    ReleaseArrow();
}
