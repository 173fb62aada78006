// The focus, moved with Tab as a keyboard user moves it, shows on each control
// it reaches, in the style's own way, and moves nothing: no control changes
// place or size, and a focused control differs from an unfocused one only
// where the focus shows (a picture box only on its border, so that a pick
// from a strip never reads the focus; a slider only inside its thumb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <map>
#include <string>

#include "platform/widgets/picture_box.h"
#include "platform/widgets/scroll_bar.h"
#include "support/form_fixture.h"
#include "support/form_probe.h"

namespace {

// Where on a control the focus may show, in its own logical pixels.
QRegion FocusArea(QWidget& control) {
    if (auto* box = qobject_cast<platform::PictureBox*>(&control)) {
        return QRegion(box->rect()).subtracted(QRegion(box->contentsRect()));
    }
    return testsupport::ThumbOf(*qobject_cast<platform::ScrollBar*>(&control));
}

struct Difference {
    int inside = 0;   // device pixels that differ where the focus may show
    int outside = 0;  // and elsewhere
};

Difference Compare(const QImage& focused, const QImage& unfocused, const QRegion& area) {
    Difference d;
    const qreal ratio = focused.devicePixelRatio();
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (focused.pixel(x, y) == unfocused.pixel(x, y)) continue;
            const QPoint logical(static_cast<int>(x / ratio), static_cast<int>(y / ratio));
            ++(area.contains(logical) ? d.inside : d.outside);
        }
    }
    return d;
}

class FocusShows : public testsupport::FormOnMemoryScreen, public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // Something in the strips, and a thumb away from the end.
        SetSliders(120, 60, 200);
        form.PushHeldColor(0x3366CC);
        form.DrawHeldColors();
        QCoreApplication::processEvents();
    }

    static void Tab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }

    std::map<std::string, QRect> Geometries() {
        std::map<std::string, QRect> places;
        for (QWidget* child : form.findChildren<QWidget*>()) {
            places[child->objectName().toStdString()] = child->geometry();
        }
        return places;
    }
};

TEST_F(FocusShows, OnEveryControlItReachesAndOnlyWhereItShows) {
    const std::map<std::string, QRect> before = Geometries();
    // Round the whole Tab chain once, so the focus is known to come from the keyboard.
    for (int i = 0; i < 11; ++i) Tab();
    ASSERT_EQ(QApplication::focusWidget()->objectName().toStdString(), "Picture1");

    for (const char* name :
         {"Picture1", "SRed", "SGreen", "SBlue", "PicColorDis", "RelatedColors", "HoldColors"}) {
        SCOPED_TRACE(name);
        QWidget* control = Find(form, name);
        while (QApplication::focusWidget() != control) Tab();
        const QImage focused = control->grab().toImage();
        Tab();
        ASSERT_FALSE(control->hasFocus());
        const QImage unfocused = control->grab().toImage();
        ASSERT_EQ(focused.size(), unfocused.size());

        const Difference d = Compare(focused, unfocused, FocusArea(*control));
        EXPECT_GT(d.inside, 0) << "the focus does not show";
        EXPECT_EQ(d.outside, 0) << "the focus changed pixels outside its place";
    }
    EXPECT_EQ(Geometries(), before);
}

}  // namespace
