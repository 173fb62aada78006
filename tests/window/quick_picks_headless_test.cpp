// Picks made quickly one after another, within Qt's double-click time and
// distance: a press on the arrow right after a click on it still drags, and
// quick clicks on two shades pick both, while a double-click on one swatch
// picks it once.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "platform/widgets/picture_box.h"
#include "support/form_fixture.h"
#include "support/form_probe.h"
#include "support/timed_mouse.h"

namespace {

using colour::ColorValue;
using colour::Compose;

class QuickPicks : public testsupport::FormOnMemoryScreen, public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Show());
        // The related strip shows the shades around this colour.
        SetSliders(100, 120, 140);
        // The held strip shows its swatches, as after the first pick.
        form.DrawHeldColors();
    }

    // A point of a control's drawable area, in the window.
    QPoint In(const char* name, QPoint drawable) {
        platform::PictureBox* box = Box(name);
        return box->mapTo(&form, box->contentsRect().topLeft() + drawable);
    }

    TimedMouse mouse{form};
};

TEST_F(QuickPicks, PressOnTheArrowRightAfterAClickOnItDrags) {
    const QPoint arrow = Box("Picture1")->mapTo(&form, testsupport::kArrowCentre);
    screen.Fill(Compose(200, 0, 0));
    mouse.Click(arrow);
    ASSERT_EQ(form.HeldColorList[0], Swatch());

    mouse.Press(arrow);
    auto* timer = Find<QTimer>(form, "Timer1");
    EXPECT_TRUE(timer->isActive()) << "the second press began no drag";
    EXPECT_FALSE(Find<platform::PictureBox>(form, "Picture1")->HasPicture());
    EXPECT_FALSE(form.UpdateRelated);
    screen.Fill(Compose(0, 160, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Swatch() == Compose(0, 160, 0); }));
    mouse.Release(arrow);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(form.HeldColorList[0], Compose(0, 160, 0));
}

TEST_F(QuickPicks, QuickClicksOnTwoShadesPickBoth) {
    const colour::HeldColorList before = form.HeldColorList;
    screen.Fill(Compose(60, 80, 100));
    mouse.Click(In("RelatedColors", {40, 6}));
    screen.Fill(Compose(62, 82, 102));
    mouse.Click(In("RelatedColors", {42, 6}));  // the next column
    EXPECT_EQ(form.HeldColorList[0], Compose(62, 82, 102));
    EXPECT_EQ(form.HeldColorList[1], Compose(60, 80, 100));
    EXPECT_EQ(form.HeldColorList[2], before[0]);
}

TEST_F(QuickPicks, QuickClicksOnTwoHeldSwatchesPickBoth) {
    screen.Fill(Compose(1, 2, 3));
    mouse.Click(In("HoldColors", {15, 6}));  // the right edge of the first swatch
    screen.Fill(Compose(4, 5, 6));
    mouse.Click(In("HoldColors", {18, 6}));  // the left edge of the second
    EXPECT_EQ(form.HeldColorList[0], Compose(4, 5, 6));
    EXPECT_EQ(form.HeldColorList[1], Compose(1, 2, 3));
}

// The held strip is repainted by the first click, shifted by one swatch; the
// second click still lands in the swatch that the first one clicked.
TEST_F(QuickPicks, DoubleClickOnOneSwatchPicksItOnce) {
    struct Case {
        const char* strip;
        QPoint first;
        QPoint second;
    };
    for (const Case& row : {Case{"RelatedColors", {40, 6}, {40, 6}},  // one column: 1.7 px
                            Case{"HoldColors", {20, 6}, {24, 6}}}) {
        SCOPED_TRACE(row.strip);
        const colour::HeldColorList before = form.HeldColorList;
        screen.Fill(Compose(7, 8, 9));
        mouse.Click(In(row.strip, row.first));
        screen.Fill(Compose(10, 11, 12));
        mouse.Click(In(row.strip, row.second));
        EXPECT_EQ(form.HeldColorList[0], Compose(7, 8, 9));
        EXPECT_EQ(form.HeldColorList[1], before[0]);
    }
}

}  // namespace
