// The toolkit's rules as the pick gestures meet them: a double-click, a click
// on a strip's border, a drag whose release never comes, and the readouts'
// text shown from its start. Form1 on a screen held in memory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "platform/memory_screen.h"
#include "platform/picture_box.h"
#include "platform/scroll_bar.h"
#include "platform/x11_screen.h"
#include "support/form_probe.h"
#include "window/form1.h"

namespace {

using colour::Compose;

class GestureRules : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        screen.Fill(kOnScreen);
    }

    platform::PictureBox* Box(const char* name) { return Find<platform::PictureBox>(form, name); }
    QTimer* Timer() { return Find<QTimer>(form, "Timer1"); }
    // A point of a box in window coordinates: `inside` its drawable area, or on its border.
    QPoint InWindow(const char* name, QPoint inBox) { return Box(name)->mapTo(&form, inBox); }
    void Press(const char* name) {
        QTest::mousePress(Box(name), Qt::LeftButton, {}, QPoint(16, 16));
    }
    // Queues a release of Picture1 as the event loop would get it from the server.
    void QueueRelease() {
        const QPointF at(16, 16);
        QCoreApplication::postEvent(
            Box("Picture1"),
            new QMouseEvent(QEvent::MouseButtonRelease, at, Box("Picture1")->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    int Pushes(colour::ColorValue colour) {
        int count = 0;
        for (const colour::ColorValue held : form.HeldColorList) count += held == colour ? 1 : 0;
        return count;
    }

    static constexpr colour::ColorValue kOnScreen = Compose(12, 200, 99);
    platform::MemoryScreen screen;
    Form1 form{screen};
};

TEST_F(GestureRules, DoubleClickOnEachStripPicksOnce) {
    for (const char* strip : {"HoldColors", "RelatedColors"}) {
        SCOPED_TRACE(strip);
        form.HeldColorList = {};
        QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {}, InWindow(strip, {20, 8}));
        EXPECT_EQ(form.HeldColorList[0], kOnScreen);
        EXPECT_EQ(Pushes(kOnScreen), 1);
    }
}

TEST_F(GestureRules, ClickOnAStripsBorderPicksNothing) {
    for (const char* strip : {"HoldColors", "RelatedColors"}) {
        for (const QPoint border : {QPoint(1, 8), QPoint(20, 0), QPoint(20, 15)}) {
            SCOPED_TRACE(std::string(strip) + " at " + std::to_string(border.x()) + "," +
                         std::to_string(border.y()));
            QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, InWindow(strip, border));
            EXPECT_EQ(Pushes(kOnScreen), 0);
        }
    }
    // The same click just inside picks.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, InWindow("HoldColors", {2, 8}));
    EXPECT_EQ(Pushes(kOnScreen), 1);
}

TEST_F(GestureRules, TickWithNoButtonHeldDropsALostReleaseOnce) {
    Press("Picture1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box("PicColorDis")->BackColor() == kOnScreen; }));
    EXPECT_TRUE(Timer()->isActive());  // buttons held: the drag goes on

    screen.HoldButtons(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Timer()->isActive(); }));
    EXPECT_TRUE(Box("Picture1")->HasPicture());
    EXPECT_FALSE(Box("Picture1")->testAttribute(Qt::WA_SetCursor));
    EXPECT_TRUE(form.UpdateRelated);
    EXPECT_EQ(form.HeldColorList[0], kOnScreen);
    QCoreApplication::processEvents();  // whatever else was pending
    EXPECT_EQ(Pushes(kOnScreen), 1);
}

TEST_F(GestureRules, QueuedReleaseIsNotDroppedTwice) {
    Press("Picture1");
    form.SampleScreen();
    screen.HoldButtons(false);
    QueueRelease();  // handled inside the next tick's event pass
    form.SampleScreen();
    EXPECT_FALSE(Timer()->isActive());
    QCoreApplication::processEvents();  // whatever else was pending
    EXPECT_EQ(Pushes(kOnScreen), 1);
}

// The server can report the button up before Qt hands the release on: ticks in
// between must not drop, or the late release would drop a second time.
TEST_F(GestureRules, ReleaseLateAfterTheButtonIsUpDropsOnce) {
    Press("Picture1");
    form.SampleScreen();
    screen.HoldButtons(false);
    for (int tick = 0; tick < 3; ++tick) form.SampleScreen();
    EXPECT_TRUE(Timer()->isActive()) << "dropped while the release was still on its way";
    QTest::mouseRelease(Box("Picture1"), Qt::LeftButton, {}, QPoint(16, 16));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_EQ(Pushes(kOnScreen), 1);
}

TEST_F(GestureRules, PressRightAfterAQueuedReleaseStartsANewDrag) {
    Press("Picture1");
    form.SampleScreen();
    screen.HoldButtons(false);  // the query came between the release and the new press
    QueueRelease();
    QCoreApplication::postEvent(Box("Picture1"),
                                new QMouseEvent(QEvent::MouseButtonPress, QPointF(16, 16),
                                                Box("Picture1")->mapToGlobal(QPointF(16, 16)),
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    form.SampleScreen();
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_EQ(Pushes(kOnScreen), 1);
    screen.HoldButtons(true);
    QTest::mouseRelease(Box("Picture1"), Qt::LeftButton, {}, QPoint(16, 16));
}

TEST_F(GestureRules, StripClickIgnoresTheButtonMask) {
    screen.HoldButtons(false);  // a click's sample runs after its release
    QTest::mouseClick(Box("HoldColors"), Qt::LeftButton, {}, QPoint(20, 8));
    EXPECT_EQ(Pushes(kOnScreen), 1);
    EXPECT_FALSE(Timer()->isActive());
}

// Wider than the box, so that a box scrolled to its cursor at the end would hide the "R".
TEST_F(GestureRules, ReadoutsShowTheirFirstCharacter) {
    auto expectStart = [&](const char* name) {
        auto* box = Find<QLineEdit>(form, name);
        EXPECT_EQ(box->cursorPosition(), 0) << name;
        EXPECT_LT(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 8)
            << name << " is scrolled";
    };
    Find<platform::ScrollBar>(form, "SRed")->setValue(200);
    Find<platform::ScrollBar>(form, "SGreen")->setValue(180);
    Find<platform::ScrollBar>(form, "SBlue")->setValue(160);
    ASSERT_EQ(TextOf(form, "Text1"), "RGB(200, 180, 160)");
    ASSERT_GT(Find<QLineEdit>(form, "Text1")->fontMetrics().horizontalAdvance("RGB(200, 180, 160)"),
              Find<QLineEdit>(form, "Text1")->width() - 8);
    expectStart("Text1");
    expectStart("Text3");

    screen.Fill(Compose(222, 188, 177));
    form.SampleScreen();
    ASSERT_EQ(TextOf(form, "Text1"), "RGB(222, 188, 177)");
    expectStart("Text1");
}

TEST(X11ScreenWithoutX, FailedPointerQueryReadsNoPixel) {
    platform::X11Screen screen;  // Qt runs offscreen here: no X connection
    ASSERT_FALSE(screen.Connected());
    const platform::ScreenPoint at = screen.GetCursorPos();
    EXPECT_EQ(screen.GetDC().GetPixel(at), platform::kInvalidPixel);
    EXPECT_NE(at, (platform::ScreenPoint{0, 0}));
    EXPECT_TRUE(screen.ButtonsHeld());  // unknown: never ends a drag
}

}  // namespace
