// The two-pixel sunken 3-D border of the picture boxes and text boxes, device
// pixel for device pixel, at the scale the test runs at (it runs once at 1 and
// once with QT_SCALE_FACTOR=2): dark then shadow along the top and left, light
// then midlight along the bottom and right, each line one logical pixel wide.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/widgets/picture_box.h"
#include "platform/widgets/text_box.h"
#include "support/case_name.h"

namespace {

using testsupport::PrintTo;

struct BorderCase {
    std::string name;
    std::function<QWidget*(QWidget*)> make;
};

class SunkenBorder : public ::testing::TestWithParam<BorderCase> {};

TEST_P(SunkenBorder, HasTwoShadesOnEachSideAtEveryScale) {
    QWidget window;
    window.resize(80, 60);
    QWidget* control = GetParam().make(&window);
    control->setGeometry(10, 10, 40, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const qreal expectedRatio = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                    ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                    : 1.0;
    ASSERT_EQ(control->devicePixelRatioF(), expectedRatio);
    const int ratio = static_cast<int>(expectedRatio);
    const QImage image = control->grab().toImage();
    ASSERT_EQ(image.width(), 40 * ratio);

    const QPalette& palette = control->palette();
    struct Line {
        const char* where;
        int depth;  // 0 the outer line, 1 the inner
        QPalette::ColorRole role;
    };
    const Line lines[] = {
        {"top", 0, QPalette::Dark},     {"top", 1, QPalette::Shadow},
        {"left", 0, QPalette::Dark},    {"left", 1, QPalette::Shadow},
        {"bottom", 0, QPalette::Light}, {"bottom", 1, QPalette::Midlight},
        {"right", 0, QPalette::Light},  {"right", 1, QPalette::Midlight},
    };
    const int w = image.width();
    const int h = image.height();
    for (const Line& line : lines) {
        for (int d = line.depth * ratio; d < (line.depth + 1) * ratio; ++d) {
            const std::string side = line.where;
            // The middle of the side, d device pixels in from the edge.
            const QPoint at = side == "top"      ? QPoint(w / 2, d)
                              : side == "left"   ? QPoint(d, h / 2)
                              : side == "bottom" ? QPoint(w / 2, h - 1 - d)
                                                 : QPoint(w - 1 - d, h / 2);
            EXPECT_EQ(image.pixelColor(at).name().toStdString(),
                      palette.color(line.role).name().toStdString())
                << side << " line " << line.depth << ", device pixel " << d;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Controls, SunkenBorder, ::testing::Values(
    BorderCase{"picture_box", [](QWidget* parent) -> QWidget* { return new platform::PictureBox(parent); }},
    BorderCase{"text_box", [](QWidget* parent) -> QWidget* { return new platform::TextBox(parent); }}),
    testsupport::CaseName<BorderCase>);
// clang-format on

}  // namespace
