// The About box: its exact message, and that it is modal.
#include "window/about.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "support/form_fixture.h"

namespace {

const QString kAbout =
    "This program allows you to find different color values that you may want to use. It also "
    "allows you to get the color value of any pixel on the screen. This can be useful when you "
    "see a color you would like to use but don't know its value.";
const QString kOther =
    "To get the color value drag and drop the arrow onto the color on the screen.";

TEST(AboutMessage, FiveTabSeparatedLinesEachEndedByCarriageReturn) {
    const QString message = window::AboutMessage();
    ASSERT_TRUE(message.endsWith('\r'));
    // The last carriage return is cut off first; otherwise the split would give a sixth, empty
    // line.
    const QStringList lines = message.chopped(1).split('\r');
    ASSERT_EQ(lines.size(), 5);
    const QStringList labels{"Program:", "Author:", "My site:", "About:", "Other:"};
    const QStringList values{"Tintovo 3.0", "Quarnel", {}, kAbout, kOther};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList parts = lines[i].split('\t');
        ASSERT_EQ(parts.size(), 2) << lines[i].toStdString();
        EXPECT_EQ(parts[0], labels[i]);
        // The site line has no wanted value in the list, so the loop compares only its label; its
        // ending is checked afterwards.
        if (!values[i].isEmpty()) {
            EXPECT_EQ(parts[1], values[i]);
        }
    }
    EXPECT_TRUE(lines[2].endsWith(".example/")) << lines[2].toStdString();
    EXPECT_FALSE(message.contains('\n'));
}

class AboutBox : public testsupport::FormOnMemoryScreen, public ::testing::Test {
protected:
    // A fatal failure inside Show ends SetUp too, and the test body is then skipped.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Show()); }
};

TEST_F(AboutBox, ShowsEachLineOnItsOwnAndBlocksTheWindow) {
    auto* button = form.findChild<QPushButton*>("Command1");
    auto* slider = form.findChild<QScrollBar*>("SRed");
    ASSERT_TRUE(button && slider);

    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*> buttons;
    // Starts at a value the check below does not accept, so a callback that never read the slider
    // cannot pass.
    int sliderWhileOpen = -1;
    // Four pixels in from the right edge at mid-height, in the form's coordinates because the
    // clicks go to the form's window.
    const QPoint rightArrow =
        slider->mapTo(&form, QPoint(slider->width() - 4, slider->height() / 2));
    bool sawBox = false;
    // Queued before the button is clicked, because that click does not return until the box
    // closes; the timer fires in the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        sawBox = true;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons();
        // A click on the slider's right arrow, through the window system as a
        // user's would come, is refused while the box is up.
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, rightArrow);
        sliderWhileOpen = slider->value();
        // Without this the box would stay open and the click on the button would not return.
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(button, Qt::LeftButton);

    ASSERT_TRUE(sawBox);
    EXPECT_EQ(title, "Quarnel");
    EXPECT_EQ(icon, QMessageBox::Question);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(text.split('\n').size(), 5);
    EXPECT_TRUE(text.startsWith("Program:\tTintovo 3.0\nAuthor:\tQuarnel\nMy site:\t"));
    EXPECT_TRUE(text.endsWith("Other:\t" + kOther));
    EXPECT_EQ(sliderWhileOpen, 0);
    // Once the box is gone, the same click moves the slider.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, rightArrow);
    // One step from 0 shows that the point does hit the arrow, so the 0 read earlier came from the
    // box and not from a missed click.
    EXPECT_EQ(slider->value(), 1);
}

}  // namespace
