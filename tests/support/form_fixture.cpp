/*
 * Drives a drag on the memory screen: the press must start the timer, each tick is then run by
 * hand, and the release comes last.
 */
#include "support/form_fixture.h"

#include <QTimer>

namespace testsupport {

void FormOnMemoryScreen::StartDragAt(platform::ScreenPoint at) {
    screen.MovePointer(at);
    PressArrow();
    ASSERT_TRUE(Timer()->isActive()) << "the press did not start a drag";
}

void FormOnMemoryScreen::DragAndDrop(platform::ScreenPoint to, int ticks) {
    PressArrow();
    screen.MovePointer(to);
    for (int tick = 0; tick < ticks; ++tick) {
        // A failed tick returns here, before the release.
        ASSERT_NO_FATAL_FAILURE(Tick());
    }
    ReleaseArrowAt(kAwayFromTheArrow);
}

}  // namespace testsupport
