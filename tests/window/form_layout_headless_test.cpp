// The window as it opens: controls, their places, captions and fonts, the Tab
// chain, the pictures and the state right after start-up.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <array>
#include <string>

#include "platform/qt_colour.h"
#include "platform/widgets/picture_box.h"
#include "support/arrow_picture.h"
#include "support/form_fixture.h"
#include "support/window_origin.h"

namespace {

// Compares a freshly built form with expected values: a table for the structure, place and font of
// its controls, and two functions that give the wanted colour of an icon or arrow pixel.
// ExpectImage walks a 32 x 32 image and asks one of those functions about each pixel. The
// fixture's SetUp only names the form, so most tests look at it before any user input. The Tab
// test needs real focus, so it shows and activates the window itself.
struct ExpectedControl {
    const char* name;
    // The meta-object name, namespace included, so a plain QLineEdit in place of platform::TextBox
    // would fail.
    const char* className;
    const char* parent;  // objectName of the parent widget
    QRect pixels;        // worked out by hand from the twips at 15 per pixel
    // May be null for a label, whose text and alignment are then not checked. A button or group
    // box needs one, because those checks use it without testing for null.
    const char* caption;
    Qt::Alignment alignment;
    bool arial;
};

constexpr const char* kForm = "Form1";
const Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignTop;
const Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignTop;

// Each rectangle is relative to the control's own parent, as geometry() reports it. Text1 sits on
// the form at x = 84 and Text2 inside Frame1 at x = 80; with the frame's own offset of 4, both
// start in the same window column.
const std::array<ExpectedControl, 19> kControls = {{
    {"Frame1", "QGroupBox", kForm, {4, 4, 189, 185}, "Tintovo", {}, true},
    {"Picture1", "platform::PictureBox", "Frame1", {8, 20, 33, 33}, nullptr, {}, false},
    {"Label1", "QLabel", "Frame1", {48, 22, 29, 13}, "RGB:", kCentre, true},
    {"Text1", "platform::TextBox", kForm, {84, 24, 101, 17}, nullptr, {}, true},
    {"Label2", "QLabel", "Frame1", {48, 42, 29, 13}, "HTML:", kLeft, true},
    {"Text2", "platform::TextBox", "Frame1", {80, 40, 101, 17}, nullptr, {}, true},
    {"Command1", "QPushButton", kForm, {12, 64, 33, 17}, "???", {}, true},
    {"Label3", "QLabel", "Frame1", {48, 62, 29, 13}, "Long:", kCentre, true},
    {"Text3", "platform::TextBox", "Frame1", {80, 60, 101, 17}, nullptr, {}, true},
    {"PicColorDis", "platform::PictureBox", "Frame1", {8, 84, 33, 49}, nullptr, {}, false},
    {"Label4", "QLabel", "Frame1", {48, 84, 29, 13}, "Red:", kCentre, true},
    {"SRed", "platform::ScrollBar", "Frame1", {80, 84, 101, 17}, nullptr, {}, false},
    {"Label5", "QLabel", "Frame1", {44, 100, 33, 13}, "Green:", kCentre, true},
    {"SGreen", "platform::ScrollBar", "Frame1", {80, 100, 101, 17}, nullptr, {}, false},
    {"Label6", "QLabel", "Frame1", {48, 116, 29, 13}, "Blue:", kCentre, true},
    {"SBlue", "platform::ScrollBar", "Frame1", {80, 116, 101, 17}, nullptr, {}, false},
    {"RelatedColors", "platform::PictureBox", kForm, {12, 144, 174, 17}, nullptr, {}, false},
    {"HoldColors", "platform::PictureBox", kForm, {12, 164, 174, 17}, nullptr, {}, false},
    {"picture2", "QLabel", kForm, {4, 200, 32, 32}, nullptr, {}, false},
}};

QColor ExpectedArrowPixel(int x, int y) {
    const auto colour = arrow_picture::PixelAt(x, y);
    return colour ? QColor(colour->r, colour->g, colour->b) : QColor(Qt::transparent);
}

// Each 16 x 16 cell: a 12 x 12 square of colour inside a sunken two-pixel frame,
// dark grey then black at the top and left, white then light grey at the bottom
// and right.
QColor ExpectedIconPixel(int x, int y) {
    // Position within the cell: x = 20, y = 3 gives cx = 4, cy = 3, inside both frame rings, so
    // the pixel takes the fill of the upper right cell, yellow.
    const int cx = x % 16;
    const int cy = y % 16;
    const bool outerBottomRight = cx == 15 || cy == 15;
    const bool outerTopLeft = cx == 0 || cy == 0;
    const bool innerBottomRight = cx == 14 || cy == 14;
    const bool innerTopLeft = cx == 1 || cy == 1;
    // The order of these tests settles the corners, where two edges meet. At (15, 0) both outer
    // flags hold and white wins; at (14, 0) the outer dark grey is tested before the inner light
    // grey, so the outer ring stays unbroken.
    if (outerBottomRight) return QColor(255, 255, 255);
    if (outerTopLeft) return QColor(128, 128, 128);
    if (innerBottomRight) return QColor(192, 192, 192);
    if (innerTopLeft) return QColor(0, 0, 0);
    const bool right = x >= 16;
    const bool bottom = y >= 16;
    if (!bottom) return right ? QColor(255, 255, 0) : QColor(255, 0, 255);
    return right ? QColor(0, 0, 255) : QColor(255, 0, 0);
}

// Compares every pixel but describes only the first five that differ, so a shifted picture does
// not flood the log with up to 1024 failures; the last check then reports the total. A wrong size
// ends this function at once, but not the test that called it.
void ExpectImage(const QImage& actual, QColor (*expected)(int, int)) {
    ASSERT_EQ(actual.size(), QSize(32, 32));
    int wrong = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor want = expected(x, y);
            const QColor got = actual.pixelColor(x, y);
            // A fully transparent pixel may carry any colour, so only its alpha counts; otherwise
            // alpha and all three channels must match.
            const bool same = want.alpha() == 0 ? got.alpha() == 0 : got == want;
            if (!same && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is "
                              << got.name(QColor::HexArgb).toStdString() << ", expected "
                              << want.name(QColor::HexArgb).toStdString();
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

class FormTest : public testsupport::FormOnMemoryScreen, public ::testing::Test {
protected:
    void SetUp() override { form.setObjectName(kForm); }

    // Finds a descendant at any depth by object name and type. The default type covers widgets
    // only, so the timer has to be asked for as a QTimer. A miss is recorded as a failure and null
    // is still returned, because gtest's fatal assertions cannot be used in a function that
    // returns a value.
    template <class T = QWidget>
    T* Control(const char* name) {
        T* control = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
};

TEST_F(FormTest, EveryControlSitsWhereTheLayoutPutsIt) {
    for (const ExpectedControl& expected : kControls) {
        SCOPED_TRACE(expected.name);
        QWidget* control = Control(expected.name);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), expected.className);
        EXPECT_EQ(control->parentWidget()->objectName().toStdString(), expected.parent);
        EXPECT_EQ(control->geometry(), expected.pixels);
        // picture2 is a label without a caption, so it is passed over here.
        if (auto* label = qobject_cast<QLabel*>(control); label && expected.caption) {
            EXPECT_EQ(label->text().toStdString(), expected.caption);
            EXPECT_EQ(label->alignment(), expected.alignment);
        }
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_EQ(button->text().toStdString(), expected.caption);
        }
        if (auto* frame = qobject_cast<QGroupBox*>(control)) {
            EXPECT_EQ(frame->title().toStdString(), expected.caption);
        }
        if (expected.arial) {
            const QFont font = control->font();
            EXPECT_EQ(font.family().toStdString(), "Arial");
            EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
            EXPECT_EQ(font.weight(), QFont::Normal);
            EXPECT_FALSE(font.italic() || font.underline() || font.strikeOut());
            // family() repeats the name that was asked for, while QFontInfo tells which face was
            // found. Liberation Sans has Arial's metrics and commonly replaces it on Linux.
            const std::string resolved = QFontInfo(font).family().toStdString();
            EXPECT_TRUE(resolved == "Arial" || resolved == "Liberation Sans") << resolved;
        }
    }
}

TEST_F(FormTest, WindowIsFixedTopmostAndPlaced) {
    EXPECT_EQ(form.windowTitle().toStdString(), "Tintovo 3.0 by Quarnel");
    using testsupport::kWindowHeight;
    using testsupport::kWindowOrigin;
    using testsupport::kWindowWidth;
    EXPECT_EQ(form.geometry(),
              QRect(kWindowOrigin.x, kWindowOrigin.y, kWindowWidth, kWindowHeight));
    EXPECT_EQ(form.minimumSize(), QSize(kWindowWidth, kWindowHeight));
    EXPECT_EQ(form.maximumSize(), QSize(kWindowWidth, kWindowHeight));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The controls that belong to the window are stacked in front of the frame.
    const QObjectList& children = form.children();
    // Qt stacks siblings in the order of the child list, later ones on top. Command1 at (12, 64)
    // lies within Frame1's rectangle, so a frame later in the list would cover it and take its
    // clicks. A control that is not a direct child has index -1 and fails the comparison too.
    const auto frame = children.indexOf(Control("Frame1"));
    for (const char* name : {"Text1", "Command1", "RelatedColors", "HoldColors"}) {
        EXPECT_GT(children.indexOf(Control(name)), frame) << name;
    }
}

TEST_F(FormTest, IconAndArrowArePixelExact) {
    ExpectImage(form.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
                ExpectedIconPixel);
    auto* picture1 = Control<platform::PictureBox>("Picture1");
    ASSERT_TRUE(picture1->HasPicture());
    const QImage arrow =
        Control<QLabel>("picture2")->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ExpectImage(arrow, ExpectedArrowPixel);
    // The pointer is ready with its hot spot on the tip, but not switched on.
    EXPECT_EQ(picture1->MouseIcon(1.0).hotSpot(), QPoint(15, 7));
    ExpectImage(picture1->MouseIcon(1.0).pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                ExpectedArrowPixel);
    EXPECT_FALSE(picture1->testAttribute(Qt::WA_SetCursor));
}

// On a scaled display the pointer is drawn in device pixels, and its hot spot
// must stay on the device pixel where the arrow's tip begins.
TEST_F(FormTest, ArrowPointerKeepsItsTipAtEveryScale) {
    auto* picture1 = Control<platform::PictureBox>("Picture1");
    for (const qreal ratio : {1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(ratio);
        const QCursor pointer = picture1->MouseIcon(ratio);
        const QImage image = pointer.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        const int side = static_cast<int>(32 * ratio);
        ASSERT_EQ(image.size(), QSize(side, side));
        // At ratio 1.25 the tip's logical (15, 7) becomes (18.75, 8.75), between device pixels, so
        // the test reads the image instead of computing a position. A black hot pixel with
        // transparent neighbours to the left and above pins it to the outline's upper left edge.
        const QPoint hot = pointer.hotSpot();
        EXPECT_EQ(image.pixelColor(hot), QColor(0, 0, 0)) << hot.x() << "," << hot.y();
        EXPECT_EQ(image.pixelColor(hot - QPoint(1, 0)).alpha(), 0);
        EXPECT_EQ(image.pixelColor(hot - QPoint(0, 1)).alpha(), 0);
        // The shaft's yellow runs straight down from the tip's column.
        EXPECT_EQ(image.pixelColor(hot.x(), static_cast<int>(15 * ratio)), QColor(255, 255, 0));
    }
}

TEST_F(FormTest, StateRightAfterLoad) {
    for (const char* name : {"SRed", "SGreen", "SBlue"}) {
        auto* slider = Control<QScrollBar>(name);
        EXPECT_EQ(slider->value(), 0) << name;
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 255);
        EXPECT_EQ(slider->singleStep(), 1);
        EXPECT_EQ(slider->pageStep(), 10);
    }
    for (const char* name : {"Text1", "Text2", "Text3"}) {
        EXPECT_TRUE(Control<QLineEdit>(name)->text().isEmpty()) << name;
    }
    const QColor face = form.palette().color(QPalette::Button);
    const colour::ColorValue swatch = Control<platform::PictureBox>("PicColorDis")->BackColor();
    // Red is the lowest byte: a face of (240, 240, 240) would give 240 + 61440 + 15728640 =
    // 15790320.
    EXPECT_EQ(swatch, face.red() + 256 * face.green() + 65536 * face.blue());
    for (const char* name : {"RelatedColors", "HoldColors"}) {
        EXPECT_TRUE(Control<platform::PictureBox>(name)->BackingImage().isNull()) << name;
    }
    EXPECT_EQ(form.HeldColorList, colour::HeldColorList{});
    auto* timer = Control<QTimer>("Timer1");
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1);
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(form.UpdateRelated);
}

TEST_F(FormTest, TabCyclesThroughTheFocusableControlsFromPicture1) {
    form.show();
    form.activateWindow();
    // Without an active window focusWidget() could be null, and the key presses would have no
    // target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    std::vector<std::string> visited{QApplication::focusWidget()->objectName().toStdString()};
    // Eleven controls take the focus, so eleven presses return to the start and give twelve names,
    // Picture1 at both ends. Each key goes to the widget focused at that moment.
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    // The chain crosses between parents and does not follow the widget tree: Text1 and Command1
    // belong to the form, Text2 and Text3 to Frame1.
    const std::vector<std::string> expected{
        "Picture1", "Text1", "Command1",    "Text2",         "Text3",      "SRed",
        "SGreen",   "SBlue", "PicColorDis", "RelatedColors", "HoldColors", "Picture1"};
    EXPECT_EQ(visited, expected);
}

}  // namespace
