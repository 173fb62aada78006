#pragma once

// The fixture of the headless widget tests: a Form1 on a MemoryScreen, with its
// controls (form_controls.h) and a drag on that screen. A test fixture derives
// from it and from ::testing::Test (or TestWithParam), sets the screen up and
// calls Show() in SetUp.

#include <gtest/gtest.h>

#include <QImage>
#include <utility>

#include "platform/pixel_area.h"
#include "support/form_controls.h"

namespace testsupport {

// MemoryForm is the first base, so the form exists when FormControls takes it.
class FormOnMemoryScreen : public MemoryForm, public FormControls {
protected:
    explicit FormOnMemoryScreen(QImage image = {},
                                DesktopPicker desktopPicker = DesktopPicker::None)
        : MemoryForm(std::move(image), desktopPicker), FormControls(form) {}

    void Show() { ASSERT_TRUE(ShowAndWait()) << "the window was never exposed"; }
    // One tick of Timer1, as the event loop would run it.
    void Tick() { ASSERT_TRUE(RunTick()) << "Timer1 did not tick"; }

    // The pointer goes to `at` and presses on the arrow: the drag samples there.
    void StartDragAt(platform::ScreenPoint at);
    // A whole drag: the press on the arrow, the pointer moved to `to`, `ticks`
    // ticks there, and the release far from the arrow.
    void DragAndDrop(platform::ScreenPoint to, int ticks = 1);
};

}  // namespace testsupport
