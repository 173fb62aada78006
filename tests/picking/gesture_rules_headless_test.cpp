// The toolkit's rules as the pick gestures meet them: a double-click, a click
// on a strip's border, a drag whose release never comes, and the readouts'
// text shown from its start. Form1 on a screen held in memory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <ostream>
#include <string>

#include "platform/platform_loader.h"
#include "platform/widgets/picture_box.h"
#include "platform/widgets/scroll_bar.h"
#include "platform/x11/own_window_screen.h"
#include "platform/x11/screen.h"
#include "support/case_name.h"
#include "support/form_fixture.h"
#include "support/form_probe.h"
#include "window/form1.h"

namespace {

using colour::Compose;
using testsupport::PrintTo;

class GestureRules : public testsupport::FormOnMemoryScreen, public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Show());
        screen.Fill(kOnScreen);
    }

    // A point of a box in window coordinates: `inside` its drawable area, or on its border.
    QPoint InWindow(const char* name, QPoint inBox) { return Box(name)->mapTo(&form, inBox); }
    int Pushes(colour::ColorValue colour) {
        int count = 0;
        for (const colour::ColorValue held : form.HeldColorList) count += held == colour ? 1 : 0;
        return count;
    }

    static constexpr colour::ColorValue kOnScreen = Compose(12, 200, 99);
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
    PressArrow();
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
    PressArrow();
    Tick();
    screen.HoldButtons(false);
    QueueArrowRelease();  // handled inside the next tick's event pass
    Tick();
    EXPECT_FALSE(Timer()->isActive());
    QCoreApplication::processEvents();  // whatever else was pending
    EXPECT_EQ(Pushes(kOnScreen), 1);
}

// The server can report the button up before Qt hands the release on: ticks in
// between must not drop, or the late release would drop a second time.
TEST_F(GestureRules, ReleaseLateAfterTheButtonIsUpDropsOnce) {
    PressArrow();
    Tick();
    screen.HoldButtons(false);
    for (int tick = 0; tick < 3; ++tick) Tick();
    EXPECT_TRUE(Timer()->isActive()) << "dropped while the release was still on its way";
    ReleaseArrow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_EQ(Pushes(kOnScreen), 1);
}

TEST_F(GestureRules, PressRightAfterAQueuedReleaseStartsANewDrag) {
    PressArrow();
    Tick();
    screen.HoldButtons(false);  // the query came between the release and the new press
    QueueArrowRelease();
    QueueArrowPress();
    Tick();
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_EQ(Pushes(kOnScreen), 1);
    screen.HoldButtons(true);
    ReleaseArrow();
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

// A release lost over a readable or an unreadable pixel, on a screen that reads
// everywhere (X11) and on one that reads only our own windows (XWayland, where
// a drop elsewhere asks the desktop's picker). Every such drag ends; a colour
// that could be read is the one under the pointer when the button went up.
struct LostOnScreenCase {
    std::string name;
    platform::Reach reach;
    bool readable;
    bool asksTheDesktop;
};

class LostReleaseOnEveryScreen : public testsupport::FormOnMemoryScreen,
                                 public ::testing::TestWithParam<LostOnScreenCase> {
protected:
    LostReleaseOnEveryScreen() : FormOnMemoryScreen({}, testsupport::DesktopPicker::InMemory) {}
    void SetUp() override {
        screen.SetReach(GetParam().reach);
        screen.Fill(kBefore);
        screen.MovePointer({8, 8});
        ASSERT_NO_FATAL_FAILURE(Show());
    }
    // Lets the event loop run until at least one more tick has read the screen.
    bool OneMoreTick() {
        const long before = screen.ContextsAcquired();
        return QTest::qWaitFor([&] { return screen.ContextsAcquired() > before; });
    }

    static constexpr colour::ColorValue kBefore = Compose(20, 40, 60);
    static constexpr colour::ColorValue kAtRelease = Compose(200, 30, 30);
    static constexpr colour::ColorValue kLater = Compose(30, 200, 30);
};

TEST_P(LostReleaseOnEveryScreen, DragEndsWithTheColourWhereTheButtonWentUp) {
    const LostOnScreenCase& c = GetParam();
    PressArrow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box("PicColorDis")->BackColor() == kBefore; }));

    screen.HoldButtons(false);
    if (c.readable) {
        screen.Fill(kAtRelease);
    } else {
        screen.MovePointer({-5, -5});  // off the screen, or not our window
    }
    ASSERT_TRUE(OneMoreTick());
    if (c.readable) {
        screen.Fill(kLater);  // where the pointer went after the button came up
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return !Timer()->isActive(); }, 2000))
        << "the drag never ended";
    EXPECT_TRUE(Box("Picture1")->HasPicture());
    EXPECT_TRUE(form.UpdateRelated);
    EXPECT_EQ(picker.RequestOpen(), c.asksTheDesktop);
    if (c.asksTheDesktop) {
        EXPECT_EQ(form.HeldColorList[0], 0) << "dropped before the desktop answered";
        ASSERT_TRUE(picker.Answer(kLater));
        EXPECT_EQ(form.HeldColorList[0], kLater);
    } else {
        const colour::ColorValue dropped = c.readable ? kAtRelease : kBefore;
        EXPECT_EQ(form.HeldColorList[0], dropped);
        EXPECT_EQ(Box("PicColorDis")->BackColor(), dropped);
        EXPECT_EQ(TextOf(form, "Text3"), std::to_string(dropped));
    }
    QCoreApplication::processEvents();  // whatever else was pending
    EXPECT_EQ(form.HeldColorList[1], 0) << "dropped twice";
}

INSTANTIATE_TEST_SUITE_P(
    Screens, LostReleaseOnEveryScreen,
    ::testing::Values(
        LostOnScreenCase{"x11_readable", platform::Reach::Everywhere, true, false},
        LostOnScreenCase{"x11_unreadable", platform::Reach::Everywhere, false, false},
        LostOnScreenCase{"own_windows_readable", platform::Reach::OwnWindowsOnly, true, false},
        LostOnScreenCase{"own_windows_unreadable", platform::Reach::OwnWindowsOnly, false, true}),
    testsupport::CaseName<LostOnScreenCase>);

// Qt runs offscreen here: there is no X connection, so no screen is loaded, and
// an X screen made anyway reads nothing and never ends a drag.
TEST(X11ScreenWithoutX, FailedPointerQueryReadsNoPixel) {
    platform::X11Connection x;
    ASSERT_FALSE(x.Connected());
    EXPECT_FALSE(platform::LoadPlatform().has_value());
    platform::X11Screen root(x);
    platform::OwnWindowScreen ownWindows(x);
    for (platform::Screen* screen :
         {static_cast<platform::Screen*>(&root), static_cast<platform::Screen*>(&ownWindows)}) {
        const platform::CursorPos cursor = screen->GetCursorPos();
        EXPECT_EQ(screen->GetDC().GetPixel(cursor.at), platform::kInvalidPixel);
        EXPECT_FALSE(
            screen->GetDC().Read(cursor.at, platform::ReadKind::Pointer, true).area.has_value());
        EXPECT_NE(cursor.at, (platform::ScreenPoint{0, 0}));
        EXPECT_TRUE(cursor.buttonsHeld);  // unknown: never ends a drag
    }
}

}  // namespace
