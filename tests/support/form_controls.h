#pragma once

// Form1 as the tests and benchmarks drive it: its controls, found by their
// objectNames (the names of the layout), and the arrow pressed and released as
// a user's button would. It works on a Form1 on any screen; form_fixture.h puts
// one on a screen in memory. No GoogleTest here, so benchmarks use it too.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <string>

#include "colour/colour_value.h"
#include "platform/memory_colour_picker.h"
#include "platform/memory_screen.h"
#include "window/form1.h"

class QLineEdit;
class QScrollBar;
class QTimer;

namespace platform {
class PictureBox;
class ScrollBar;
}  // namespace platform

namespace testsupport {

// The middle of Picture1 (33 x 33 with its border): inside its drawable area
// and on the arrow's cell, where a user presses to pick.
inline constexpr QPoint kArrowCentre{16, 16};
// Where a release lands after a drag across the screen, far outside Picture1;
// the implicit grab of the press sends it to Picture1 all the same.
inline constexpr QPoint kAwayFromTheArrow{300, 400};

// A scroll bar's thumb, in the bar's own coordinates, where it is now.
[[nodiscard]] QRect ThumbOf(const QScrollBar& bar);

class FormControls {
public:
    explicit FormControls(Form1& form) : form_(&form) {}

    // Shows the window, waits until it is exposed and lets its first events
    // run; false if it never was exposed.
    [[nodiscard]] bool ShowAndWait() const;

    [[nodiscard]] platform::PictureBox* Box(const char* name) const;
    [[nodiscard]] platform::ScrollBar* Slider(const char* name) const;
    [[nodiscard]] QLineEdit* Line(const char* name) const;
    [[nodiscard]] std::string Text(const char* name) const;
    [[nodiscard]] QTimer* Timer() const;

    // The current colour: the swatch PicColorDis' background.
    [[nodiscard]] colour::ColorValue Swatch() const;
    [[nodiscard]] QImage RelatedStrip() const;
    [[nodiscard]] QImage HeldStrip() const;
    // A slider's thumb (ThumbOf).
    [[nodiscard]] QRect Thumb(const char* slider) const;
    void SetSliders(int red, int green, int blue) const;

    // A button pressed and released on the arrow, as the window system sends
    // them while the pointer is over it (Release...At: wherever it went).
    void PressArrow(Qt::MouseButton button = Qt::LeftButton) const;
    void ReleaseArrow(Qt::MouseButton button = Qt::LeftButton) const;
    void ReleaseArrowAt(QPoint inArrowBox) const;
    // A press and its release before any tick: the drop of the swatch as it is.
    void ClickArrow() const;
    // The same events posted, so that they run in the next event pass (inside
    // a sample, say) as events from the window system would.
    void QueueArrowPress() const;
    void QueueArrowRelease() const;

    // One tick of Timer1, as the event loop runs it; false if none ran.
    [[nodiscard]] bool RunTick() const;

private:
    Form1* form_;
};

// Where a drop that the screen cannot read goes: nowhere, or to a desktop
// colour picker in memory that the test answers.
enum class DesktopPicker { None, InMemory };

// A Form1 on a MemoryScreen, not shown yet. The screen is 64 x 64 unless an
// image is given.
struct MemoryForm {
    explicit MemoryForm(QImage image = {}, DesktopPicker desktopPicker = DesktopPicker::None);

    platform::MemoryScreen screen;
    platform::MemoryColourPicker picker;
    Form1 form;
};

}  // namespace testsupport
