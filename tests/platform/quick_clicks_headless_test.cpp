// Presses and clicks that come quickly one after another, as Qt sees them when
// they fall within its double-click time and distance: every press raises
// MouseDown, and a second click is a Click of its own on another cell of what
// the box shows, but not on the same one.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/widgets/picture_box.h"
#include "support/case_name.h"
#include "support/timed_mouse.h"

namespace {

using colour::ColorValue;
using testsupport::PrintTo;

// What the box shows when the clicks come: cells filled by a painter.
enum class Painting {
    None,            // never painted
    TwoShades,       // left and right halves, two colours
    TwoOfOneColour,  // left and right halves, the same colour
    ColumnsOfTwoPx,  // columns 1.7 px wide, each its own colour, as the related strip
};

struct QuickCase {
    std::string name;
    Painting painting;
    int firstX;  // drawable x of each click; both at drawable y 5
    int secondX;
    Qt::MouseButton button;
    bool repaintOnClick;  // each click repaints the box shifted, as the held strip does
    int clicks;
};

class QuickClickRules : public ::testing::TestWithParam<QuickCase> {
protected:
    void SetUp() override {
        window.resize(120, 40);
        box->setGeometry(10, 10, 64, 17);  // drawable 60 x 13 inside the border
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The distance that still makes a double-click must cover both clicks.
        ASSERT_GE(QGuiApplication::styleHints()->mouseDoubleClickDistance(), 4);
        Paint(0);
    }

    void Paint(int shift) {
        const Painting painting = GetParam().painting;
        box->Draw([&](colour::Canvas& canvas) {
            const colour::Size size = canvas.DrawableSize();
            switch (painting) {
                case Painting::None:
                    break;
                case Painting::TwoShades:
                case Painting::TwoOfOneColour: {
                    const ColorValue right = painting == Painting::TwoShades ? 0x00FF00 : 0x0000FF;
                    canvas.FillRectangle({0, 0}, {size.width / 2, size.height}, 0x0000FF + shift);
                    canvas.FillRectangle({size.width / 2, 0}, {size.width, size.height},
                                         right + shift);
                    break;
                }
                case Painting::ColumnsOfTwoPx:
                    for (float left = 0; left < size.width; left += 1.7f) {
                        canvas.FillRectangle({left, 0}, {left + 1.7f, size.height},
                                             static_cast<ColorValue>(left * 10) + shift);
                    }
                    break;
            }
        });
    }

    QWidget window;
    platform::PictureBox* box = new platform::PictureBox(&window);
};

TEST_P(QuickClickRules, EveryPressIsAMouseDownAndEachCellItsOwnClick) {
    QSignalSpy downs(box, &platform::PictureBox::MouseDown);
    QSignalSpy ups(box, &platform::PictureBox::MouseUp);
    QSignalSpy clicks(box, &platform::PictureBox::Click);
    int shift = 0;
    if (GetParam().repaintOnClick) {
        QObject::connect(box, &platform::PictureBox::Click, [&] { Paint(shift += 40); });
    }
    const QPoint origin = box->geometry().topLeft() + QPoint(2, 2);
    TimedMouse mouse(window);
    mouse.Click(origin + QPoint(GetParam().firstX, 5), GetParam().button);
    mouse.Click(origin + QPoint(GetParam().secondX, 5), GetParam().button);
    EXPECT_EQ(downs.count(), 2);
    EXPECT_EQ(ups.count(), 2);
    EXPECT_EQ(clicks.count(), GetParam().clicks);
}

constexpr Qt::MouseButton L = Qt::LeftButton;
constexpr Qt::MouseButton R = Qt::RightButton;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sequences, QuickClickRules, ::testing::Values(
    QuickCase{"unpainted_box_double_click", Painting::None, 28, 31, L, false, 1},
    QuickCase{"same_shade", Painting::TwoShades, 10, 13, L, false, 1},
    QuickCase{"same_pixel", Painting::TwoShades, 10, 10, L, false, 1},
    QuickCase{"other_shade", Painting::TwoShades, 28, 31, L, false, 2},
    QuickCase{"other_cell_of_the_same_colour", Painting::TwoOfOneColour, 28, 31, L, false, 2},
    QuickCase{"neighbouring_columns", Painting::ColumnsOfTwoPx, 20, 22, L, false, 2},
    QuickCase{"one_column", Painting::ColumnsOfTwoPx, 20, 20, L, false, 1},
    QuickCase{"same_cell_repainted_by_the_first_click", Painting::TwoShades, 10, 13, L, true, 1},
    QuickCase{"other_cell_repainted_by_the_first_click", Painting::TwoShades, 28, 31, L, true, 2},
    QuickCase{"right_button_on_other_shades", Painting::TwoShades, 28, 31, R, false, 0}),
    testsupport::CaseName<QuickCase>);
// clang-format on

}  // namespace
