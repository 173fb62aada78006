// PictureBox's mouse rules as one table: which press and release sequences
// raise MouseDown, MouseUp and Click. Events go through the window, so Qt's
// own pointer grab and double-click detection take part as they do for a user.
#include "platform/widgets/picture_box.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace {

using testsupport::PrintTo;

// Border and Outside differ in who gets the event: a Border point still lies within the box's
// geometry, while an Outside point is on the bare window around it.
enum class Where { Inside, Border, Outside };
enum class Act { Press, Release, DoubleClick };

// Steps of one case share the button state that earlier steps left, so a Press without its Release
// yet is how a case holds a button down or builds a chord.
struct Step {
    Act act;
    Qt::MouseButton button;
    Where where;
};

struct ClickCase {
    std::string name;
    std::vector<Step> steps;
    // Totals over the whole sequence and over both buttons. A DoubleClick step alone can account
    // for two downs and two ups, and a chord of left and right expects 2, 2 and no click.
    int mouseDowns;
    int mouseUps;
    int clicks;
};

constexpr Qt::MouseButton L = Qt::LeftButton;
constexpr Qt::MouseButton R = Qt::RightButton;
using enum Act;
using enum Where;

class ClickRules : public ::testing::TestWithParam<ClickCase> {
protected:
    void SetUp() override {
        window.resize(120, 80);
        box->setGeometry(20, 20, 60, 40);  // a two-pixel border around 56 x 36
        window.show();
        // The window has to be on screen before a test sends input. A failed assertion here also
        // keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Window coordinates of a point of each kind.
    QPoint At(Where where) const {
        // The box is a direct child of the window, so its geometry is already in window
        // coordinates. With the box at (20, 20) and 60 x 40, Inside is (49, 39), Border is (21,
        // 35), one pixel in from the left edge, and Outside is (5, 5).
        switch (where) {
            case Inside:
                return box->geometry().center();
            case Border:
                return box->geometry().topLeft() + QPoint(1, 15);
            case Outside:
                break;
        }
        return {5, 5};
    }

    QWidget window;
    // Owned by the window as its parent, which deletes it; the fixture must not.
    platform::PictureBox* box = new platform::PictureBox(&window);
};

TEST_P(ClickRules, RaiseTheToolkitsEvents) {
    QSignalSpy downs(box, &platform::PictureBox::MouseDown);
    QSignalSpy ups(box, &platform::PictureBox::MouseUp);
    QSignalSpy clicks(box, &platform::PictureBox::Click);
    // Exists only once the window has been shown, as SetUp does. Sending to it rather than to the
    // box leaves Qt to choose the receiving widget, so a release outside can still reach the box
    // that was pressed.
    QWindow* handle = window.windowHandle();
    for (const Step& step : GetParam().steps) {
        switch (step.act) {
            case Press:
                QTest::mousePress(handle, step.button, {}, At(step.where));
                break;
            case Release:
                QTest::mouseRelease(handle, step.button, {}, At(step.where));
                break;
            case DoubleClick:  // press, release, press, release, quickly and in one place
                QTest::mouseDClick(handle, step.button, {}, At(step.where));
                break;
        }
    }
    // Compared only after the last step, so the order of the signals is not checked.
    EXPECT_EQ(downs.count(), GetParam().mouseDowns);
    EXPECT_EQ(ups.count(), GetParam().mouseUps);
    EXPECT_EQ(clicks.count(), GetParam().clicks);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sequences, ClickRules, ::testing::Values(
    ClickCase{"left_click", {{Press, L, Inside}, {Release, L, Inside}}, 1, 1, 1},
    ClickCase{"right_click_is_no_click", {{Press, R, Inside}, {Release, R, Inside}}, 1, 1, 0},
    ClickCase{"released_outside", {{Press, L, Inside}, {Release, L, Outside}}, 1, 1, 0},
    ClickCase{"released_on_the_border", {{Press, L, Inside}, {Release, L, Border}}, 1, 1, 0},
    ClickCase{"pressed_on_the_border", {{Press, L, Border}, {Release, L, Inside}}, 0, 0, 0},
    ClickCase{"pressed_outside_released_inside", {{Press, L, Outside}, {Release, L, Inside}}, 0, 0, 0},
    ClickCase{"chord_right_let_go_first",
              {{Press, L, Inside}, {Press, R, Inside}, {Release, R, Inside}, {Release, L, Inside}}, 2, 2, 0},
    ClickCase{"left_pressed_while_right_held",
              {{Press, R, Inside}, {Press, L, Inside}, {Release, R, Inside}, {Release, L, Inside}}, 2, 2, 0},
    ClickCase{"second_button_on_the_border_while_captured",
              {{Press, L, Inside}, {Press, R, Border}, {Release, R, Border}, {Release, L, Inside}}, 2, 2, 0},
    ClickCase{"double_click_is_two_presses_and_one_click", {{DoubleClick, L, Inside}}, 2, 2, 1},
    ClickCase{"right_double_click", {{DoubleClick, R, Inside}}, 2, 2, 0},
    ClickCase{"double_click_on_the_border", {{DoubleClick, L, Border}}, 0, 0, 0},
    ClickCase{"two_slow_clicks", {{Press, L, Inside}, {Release, L, Inside},
                                  {Press, L, Inside}, {Release, L, Inside}}, 2, 2, 2}),
    testsupport::CaseName<ClickCase>);
// clang-format on

}  // namespace
