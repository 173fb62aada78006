/*
 * Looks up Form1's controls by objectName and drives them as a user would, reading results back
 * from the same widgets. Nothing is cached: each call searches the form again. Mouse input takes
 * two routes: the QTest calls deliver it before they return, while the queued variants leave it in
 * the event queue until events are next processed.
 */
#include "support/form_controls.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <utility>

#include "platform/widgets/picture_box.h"
#include "platform/widgets/scroll_bar.h"
#include "support/form_probe.h"

namespace testsupport {

namespace {

// The event must be on the heap because postEvent takes ownership of it. `held` is the button
// state after the event, hence left for a press and none for a release.
void PostArrowEvent(platform::PictureBox* arrow, QEvent::Type type, Qt::MouseButtons held) {
    const QPointF at(kArrowCentre);
    QCoreApplication::postEvent(arrow, new QMouseEvent(type, at, arrow->mapToGlobal(at),
                                                       Qt::LeftButton, held, Qt::NoModifier));
}

}  // namespace

// The thumb's place is the style's decision, so the bar's state is copied into an option and the
// style is asked.
QRect ThumbOf(const QScrollBar& bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.subControls = QStyle::SC_All;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                       &bar);
}

bool FormControls::ShowAndWait() const {
    form_->show();
    if (!QTest::qWaitForWindowExposed(form_)) return false;
    QCoreApplication::processEvents();
    return true;
}

// findChild gives null unless both type and name match, and callers such as Swatch dereference the
// result directly.
platform::PictureBox* FormControls::Box(const char* name) const {
    return Find<platform::PictureBox>(*form_, name);
}

platform::ScrollBar* FormControls::Slider(const char* name) const {
    return Find<platform::ScrollBar>(*form_, name);
}

QLineEdit* FormControls::Line(const char* name) const { return Find<QLineEdit>(*form_, name); }

std::string FormControls::Text(const char* name) const { return TextOf(*form_, name); }

QTimer* FormControls::Timer() const { return Find<QTimer>(*form_, "Timer1"); }

colour::ColorValue FormControls::Swatch() const { return Box("PicColorDis")->BackColor(); }

QImage FormControls::RelatedStrip() const { return Box("RelatedColors")->BackingImage(); }

QImage FormControls::HeldStrip() const { return Box("HoldColors")->BackingImage(); }

QRect FormControls::Thumb(const char* slider) const { return ThumbOf(*Slider(slider)); }

// The channels change one after another, so going from (0, 0, 0) to (10, 20, 30) passes through
// (10, 0, 0) and (10, 20, 0).
void FormControls::SetSliders(int red, int green, int blue) const {
    Slider("SRed")->setValue(red);
    Slider("SGreen")->setValue(green);
    Slider("SBlue")->setValue(blue);
}

void FormControls::PressArrow(Qt::MouseButton button) const {
    QTest::mousePress(Box("Picture1"), button, {}, kArrowCentre);
}

void FormControls::ReleaseArrow(Qt::MouseButton button) const {
    QTest::mouseRelease(Box("Picture1"), button, {}, kArrowCentre);
}

void FormControls::ReleaseArrowAt(QPoint inArrowBox) const {
    QTest::mouseRelease(Box("Picture1"), Qt::LeftButton, {}, inArrowBox);
}

void FormControls::ClickArrow() const {
    PressArrow();
    ReleaseArrow();
}

void FormControls::QueueArrowPress() const {
    PostArrowEvent(Box("Picture1"), QEvent::MouseButtonPress, Qt::LeftButton);
}

void FormControls::QueueArrowRelease() const {
    PostArrowEvent(Box("Picture1"), QEvent::MouseButtonRelease, Qt::NoButton);
}

// Emits the signal by name, so no interval has to elapse.
bool FormControls::RunTick() const { return QMetaObject::invokeMethod(Timer(), "timeout"); }

MemoryForm::MemoryForm(QImage image, DesktopPicker desktopPicker)
    : form(screen, desktopPicker == DesktopPicker::InMemory ? &picker : nullptr) {
    // The form is already constructed here, so its constructor ran with the screen's default
    // image.
    if (!image.isNull()) screen.Image() = std::move(image);
}

}  // namespace testsupport
