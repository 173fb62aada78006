// Every label shows its whole caption, in its place and size: no ink touches
// an edge that the caption could run past, and the caption's last glyph, a
// colon in every one of them, shows both its dots.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/form_fixture.h"
#include "support/form_probe.h"

namespace {

using testsupport::PrintTo;

struct LabelCase {
    std::string name;  // the control's objectName
    QRect place;       // from the layout, in pixels
    bool centred;      // a centred caption could run past either edge, a left one past the right
};

class WholeCaption : public testsupport::FormOnMemoryScreen,
                     public ::testing::TestWithParam<LabelCase> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Show()); }
};

// Runs of ink, top to bottom, in the columns [from, to] of `image`.
int InkRuns(const QImage& image, int from, int to, QRgb background) {
    int runs = 0;
    bool inRun = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = from; x <= to; ++x) {
            ink = ink || qGray(image.pixel(x, y)) < qGray(background) - 64;
        }
        runs += ink && !inRun;
        inRun = ink;
    }
    return runs;
}

TEST_P(WholeCaption, ShowsInItsPlace) {
    auto* label = Find<QLabel>(form, GetParam().name.c_str());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), GetParam().place);
    EXPECT_EQ(label->font().family().toStdString(), "Arial");
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 8.25);

    const QImage image = label->grab().toImage();
    const QRgb background = label->palette().color(QPalette::Window).rgb();
    auto inked = [&](int x) { return InkRuns(image, x, x, background) > 0; };
    int first = 0;
    while (first < image.width() && !inked(first)) ++first;
    int last = image.width() - 1;
    while (last >= 0 && !inked(last)) --last;
    ASSERT_LT(first, image.width()) << "the label shows no text";

    EXPECT_LT(last, image.width() - 1) << "the caption runs past the right edge";
    if (GetParam().centred) {
        EXPECT_GT(first, 0) << "the caption runs past the left edge";
    }
    // The colon: the last two inked columns hold two dots one above the other.
    EXPECT_EQ(InkRuns(image, last - 1, last, background), 2) << "no whole colon at the end";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Labels, WholeCaption, ::testing::Values(
    LabelCase{"Label1", {48, 22, 29, 13}, true},    // "RGB:"
    LabelCase{"Label2", {48, 42, 29, 13}, false},   // "HTML:"
    LabelCase{"Label3", {48, 62, 29, 13}, true},    // "Long:"
    LabelCase{"Label4", {48, 84, 29, 13}, true},    // "Red:"
    LabelCase{"Label5", {44, 100, 33, 13}, true},   // "Green:"
    LabelCase{"Label6", {48, 116, 29, 13}, true}),  // "Blue:"
    testsupport::CaseName<LabelCase>);
// clang-format on

}  // namespace
