// The sliders drive the swatch, the readouts and, while UpdateRelated, the
// related strip; each change of value runs ApplySliders exactly once.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "platform/widgets/picture_box.h"
#include "platform/widgets/scroll_bar.h"
#include "support/form_fixture.h"
#include "support/form_probe.h"

namespace {

// Every test starts from a freshly shown form and counts on all three sliders standing at 0:
// moving only red to 255 must read RGB(255, 0, 0).
class SlidersTest : public testsupport::FormOnMemoryScreen, public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Show()); }
};

TEST_F(SlidersTest, RedAtFullShowsRedEverywhere) {
    Slider("SRed")->setValue(255);
    // A colour is one number, red + 256 * green + 65536 * blue, so full red alone is 255.
    EXPECT_EQ(Swatch(), 255);
    EXPECT_EQ(Text("Text1"), "RGB(255, 0, 0)");
    EXPECT_EQ(Text("Text2"), "#FF0000");
    EXPECT_EQ(Text("Text3"), "255");
    // The strip now holds the shades of red, starting at red itself.
    ASSERT_FALSE(RelatedStrip().isNull());
    EXPECT_EQ(RelatedStrip().pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(RelatedStrip().pixelColor(RelatedStrip().width() / 2, 0), QColor(255, 100, 100));

    Slider("SGreen")->setValue(128);
    Slider("SBlue")->setValue(10);
    // 255 + 32768 + 655360 = 688383. Text3 shows this number in decimal, while Text2 writes red
    // first, as FF, 80, 0A.
    EXPECT_EQ(Swatch(), 255 + 256 * 128 + 65536 * 10);
    EXPECT_EQ(Text("Text1"), "RGB(255, 128, 10)");
    EXPECT_EQ(Text("Text2"), "#FF800A");
    EXPECT_EQ(Text("Text3"), std::to_string(255 + 256 * 128 + 65536 * 10));
}

TEST_F(SlidersTest, StripStaysWhileUpdateRelatedIsFalse) {
    Slider("SBlue")->setValue(200);
    // Taken after blue has moved, so the strip already shows shades of the current colour and any
    // later redraw would differ from it.
    const QImage before = RelatedStrip();
    form.UpdateRelated = false;
    Slider("SRed")->setValue(40);
    EXPECT_EQ(Text("Text1"), "RGB(40, 0, 200)");
    EXPECT_EQ(RelatedStrip(), before);
    form.UpdateRelated = true;
    // Red already stands at 40, and setting the same value again would run nothing, so it takes a
    // new value to redraw the strip.
    Slider("SRed")->setValue(41);
    EXPECT_NE(RelatedStrip(), before);
}

TEST_F(SlidersTest, SettingTheCurrentValueRunsNothing) {
    Slider("SGreen")->setValue(7);
    // Serves as a marker: a run of ApplySliders would replace it with the RGB text.
    Find<QLineEdit>(form, "Text1")->setText("typed by the user");
    Slider("SGreen")->setValue(7);
    EXPECT_EQ(Text("Text1"), "typed by the user");
}

TEST_F(SlidersTest, KeyboardMovesTheFocusedSlider) {
    platform::ScrollBar* red = Slider("SRed");
    QSignalSpy changes(red, &platform::ScrollBar::Change);
    red->setFocus();
    QTest::keyClick(red, Qt::Key_Right);
    EXPECT_EQ(red->value(), 1);
    QTest::keyClick(red, Qt::Key_PageDown);
    // An arrow key moves by 1 and a page key by 10, so red goes 0, 1, 11, 255, 254, 244, 0.
    EXPECT_EQ(red->value(), 11);
    QTest::keyClick(red, Qt::Key_End);
    EXPECT_EQ(red->value(), 255);
    QTest::keyClick(red, Qt::Key_Left);
    EXPECT_EQ(red->value(), 254);
    QTest::keyClick(red, Qt::Key_PageUp);
    EXPECT_EQ(red->value(), 244);
    QTest::keyClick(red, Qt::Key_Home);
    EXPECT_EQ(red->value(), 0);
    // Six keys that each changed the value, and one Change for each.
    EXPECT_EQ(changes.count(), 6);
    EXPECT_EQ(Text("Text3"), "0");
}

TEST_F(SlidersTest, ThumbDragRunsApplySlidersOncePerStep) {
    platform::ScrollBar* red = Slider("SRed");
    const QRect thumb = Thumb("SRed");
    ASSERT_TRUE(thumb.isValid());

    QSignalSpy scrolls(red, &platform::ScrollBar::Scroll);
    QSignalSpy changes(red, &platform::ScrollBar::Change);
    // Counts the real changes of value. How many of the twelve moves change it depends on the
    // length of the track, so the checks compare against this count and not against 12.
    QSignalSpy values(red, &QAbstractSlider::valueChanged);
    PaintCounter repaints(Find<platform::PictureBox>(form, "RelatedColors"));

    QPoint at = thumb.center();
    QTest::mousePress(red, Qt::LeftButton, {}, at);
    for (int step = 0; step < 12; ++step) {
        at += QPoint(3, 0);
        QTest::mouseMove(red, at);
    }
    // Read before the release, so the last check also shows that letting go leaves the readout at
    // the value of the last Scroll.
    const int lastScrollValue = red->value();
    const int repaintsWhileDragging = repaints.count;
    QTest::mouseRelease(red, Qt::LeftButton, {}, at);

    // With fewer than two changes, once per step could not be told from once per drag.
    ASSERT_GT(values.count(), 1);
    EXPECT_EQ(scrolls.count(), values.count());  // one Scroll per change of value
    EXPECT_EQ(changes.count(), 1);               // and one Change when the thumb is let go
    EXPECT_EQ(repaintsWhileDragging, scrolls.count());
    // The one extra repaint comes from the Change on release, which runs ApplySliders again.
    EXPECT_EQ(repaints.count, scrolls.count() + 1);
    EXPECT_EQ(Text("Text1"), "RGB(" + std::to_string(lastScrollValue) + ", 0, 0)");
}

}  // namespace

namespace {

// Touching a thumb and letting go, without moving it, changes no value and so runs nothing.
TEST_F(SlidersTest, ThumbPressAndReleaseWithoutAMoveRunsNothing) {
    platform::ScrollBar* green = Slider("SGreen");
    green->setValue(77);
    // Asked for after the value is set, because the thumb's place depends on it. The spies come
    // later still, so that they do not count the change to 77.
    const QRect thumb = Thumb("SGreen");
    ASSERT_TRUE(thumb.isValid());

    QSignalSpy scrolls(green, &platform::ScrollBar::Scroll);
    QSignalSpy changes(green, &platform::ScrollBar::Change);
    PaintCounter repaints(Find<platform::PictureBox>(form, "RelatedColors"));
    QTest::mousePress(green, Qt::LeftButton, {}, thumb.center());
    // Proves that the press hit the thumb; without it, the zero counts below could just mean that
    // the press missed.
    ASSERT_TRUE(green->isSliderDown());
    QTest::mouseRelease(green, Qt::LeftButton, {}, thumb.center());
    EXPECT_EQ(green->value(), 77);
    EXPECT_EQ(scrolls.count() + changes.count(), 0);
    EXPECT_EQ(repaints.count, 0);
}

}  // namespace
