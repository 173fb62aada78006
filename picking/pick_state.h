#pragma once

// What picking keeps beside Form1's own state, in one place: whether a drag is
// under way, the aids of a drag, the arrow's keys, the rule for a lost release
// and the bookkeeping of the ticks. Form1 holds one of these (made in
// picking/gestures.cpp); window/ never looks inside.

#include "colour/colour_value.h"
#include "drag_aids.h"
#include "drag_flag.h"
#include "keyboard_drag.h"
#include "lost_release.h"
#include "platform/colour_picker.h"
#include "platform/repaint_watch.h"
#include "platform/screen.h"

class QWidget;

namespace platform {
class PictureBox;
}  // namespace platform

namespace picking {

// One read of the pixel under the pointer.
struct Reading {
    platform::CursorPos cursor;
    platform::Sample sample;
};

struct PickState;

// Reads the pixel under the pointer in a screen context held for that read
// only, as a drag's read while a drag is under way, with the area around it
// while the aids want it and nothing where the magnifier covers the point
// (picking/sample_screen.cpp).
[[nodiscard]] Reading ReadUnderPointer(PickState& pick);
// The same read at a drop, for which the screen may first wait for the pixel:
// after a quick flick the last tick read somewhere else, and a screen that
// captures asynchronously may not hold the pixel under the hot spot yet.
[[nodiscard]] Reading ReadAtDrop(PickState& pick);
// Whether `at` (X's root pixels) lies on `box` (picking/gestures.cpp).
[[nodiscard]] bool Covers(const QWidget& box, platform::ScreenPoint at);

struct PickState {
    PickState(platform::Screen& read, platform::PictureBox& arrowBox, QWidget& window,
              platform::RepaintWatcher watchRepaints)
        : screen(read),
          aids(read, arrowBox, window, drag, std::move(watchRepaints)),
          keys(read, arrowBox, drag, aids) {}

    // A press on the arrow (again, for a second button) and the drag's end
    // (picking/gestures.cpp): the one place where the drag flag changes, and
    // so where the screen, the aids and the keys hear of it. The screen hears
    // of each drag once.
    void BeginDrag();
    void EndDrag();
    [[nodiscard]] bool Dragging() const { return drag.UnderWay(); }

    platform::Screen& screen;
    DragFlag drag;
    DragAids aids;
    KeyboardDrag keys;
    LostRelease lostRelease;
    Reading lastRead;  // the latest tick's
    // Set while a sample lets pending events (and so timer ticks) through.
    bool sampling = false;
    // Presses and releases that Picture1 has had.
    long arrowEvents = 0;
    // The swatch's colour when the drag began: what it shows again while the
    // pointer is where nothing can be read, and after a desktop pick that
    // brought no colour.
    colour::ColorValue colourBeforeDrag = 0;
    // The desktop picker's request whose answer finishes the latest drop; an
    // answer to any other (an older drop's, or one from before a new drag) is
    // ignored.
    platform::PickRequest asked;
    // The user hears once per run that no desktop colour picker could be asked.
    bool toldNoPicker = false;
};

}  // namespace picking
