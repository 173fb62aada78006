#include "keyboard_drag.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include "drag_aids.h"
#include "drag_flag.h"
#include "platform/geometry.h"
#include "platform/screen.h"
#include "platform/widgets/picture_box.h"

namespace picking {

namespace {

// Space, Return or Enter, alone or with Shift: not a shortcut.
bool IsPickKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers shortcut =
        key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return shortcut == Qt::NoModifier &&
           (key.key() == Qt::Key_Space || key.key() == Qt::Key_Return ||
            key.key() == Qt::Key_Enter);
}

}  // namespace

KeyboardDrag::KeyboardDrag(platform::Screen& screen, platform::PictureBox& arrowBox,
                           const DragFlag& drag, const DragAids& aids)
    : screen_(screen), arrowBox_(arrowBox), drag_(drag), aids_(aids) {
    arrowBox_.installEventFilter(this);
}

void KeyboardDrag::Begin() {
    if (aids_.Active()) {
        arrowBox_.grabKeyboard();
    }
}

void KeyboardDrag::End() {
    if (holding_) {
        Hold(false);
        arrowBox_.releaseMouse();
        QGuiApplication::restoreOverrideCursor();
    }
    // The grab of a drag that the keys held, or of one with the aids on.
    arrowBox_.releaseKeyboard();
}

// While the keys hold a drag, every event of the application passes here
// first: its keys, and the showing and hiding of the arrow's window.
void KeyboardDrag::Hold(bool on) {
    holding_ = on;
    if (on) {
        QCoreApplication::instance()->installEventFilter(this);
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

void KeyboardDrag::PutPointerOnTheBox() {
    const QScreen* on = arrowBox_.screen();
    if (on == nullptr) {
        return;
    }
    const platform::ScreenRect box =
        platform::ToPhysical(QRect(arrowBox_.mapToGlobal(QPoint(0, 0)), arrowBox_.size()), *on);
    const platform::ScreenPoint at = screen_.GetCursorPos().at;
    if (!box.Contains(at)) {
        screen_.MovePointerBy(box.x + box.width / 2 - at.x, box.y + box.height / 2 - at.y);
    }
}

bool KeyboardDrag::eventFilter(QObject* watched, QEvent* event) {
    // The window is no longer shown, so the server has ended our grabs: the
    // keys and the clicks no longer come to us wherever they happen.
    if (holding_ && event->type() == QEvent::Expose &&
        watched == arrowBox_.window()->windowHandle() &&
        !arrowBox_.window()->windowHandle()->isExposed()) {
        emit Lost();
        return false;
    }
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && event->type() != QEvent::KeyRelease) {
        return QObject::eventFilter(watched, event);
    }
    auto& key = static_cast<QKeyEvent&>(*event);
    if (press && IsPickKey(key) && LiftOrDrop(watched, key)) {
        return true;
    }
    // The arrow's own keys, and only during a drag with the aids on. While the
    // keys hold the drag this filter sees every object's events: the others'
    // keys go their way.
    if (watched != &arrowBox_ || !aids_.Active()) {
        return false;
    }
    return (press && Nudge(key)) || PassOn(key);
}

bool KeyboardDrag::LiftOrDrop(const QObject* watched, const QKeyEvent& key) {
    // The drag that the keys hold ends at the next key, wherever the focus has
    // gone: the application's filter sees the key first, on whichever object.
    if (holding_) {
        if (!key.isAutoRepeat()) {
            emit Drop();
        }
        return true;
    }
    // The box is the window's focus, whether or not the window is active yet:
    // a window that the pointer has just entered gets its keys before it
    // hears that it has the focus.
    if (drag_.UnderWay() || watched != &arrowBox_ ||
        arrowBox_.window()->focusWidget() != &arrowBox_) {
        return false;
    }
    if (key.isAutoRepeat()) {
        return true;
    }
    PutPointerOnTheBox();
    Hold(true);
    // Everything goes to the arrow for the drag's length, as a press's implicit grab would do.
    arrowBox_.grabMouse();
    arrowBox_.grabKeyboard();
    emit Lift();
    // The box's pointer, now the arrow, shows wherever the pointer goes: with no
    // press on the box, Qt would show it only once the pointer had entered the box.
    QGuiApplication::setOverrideCursor(arrowBox_.cursor());
    return true;
}

bool KeyboardDrag::Nudge(const QKeyEvent& key) {
    const int step = key.modifiers().testFlag(Qt::ShiftModifier) ? 10 : 1;
    switch (key.key()) {
        case Qt::Key_Left:
            screen_.MovePointerBy(-step, 0);
            return true;
        case Qt::Key_Right:
            screen_.MovePointerBy(step, 0);
            return true;
        case Qt::Key_Up:
            screen_.MovePointerBy(0, -step);
            return true;
        case Qt::Key_Down:
            screen_.MovePointerBy(0, step);
            return true;
        default:
            return false;
    }
}

// Where it would go without the grab: to the focused control.
bool KeyboardDrag::PassOn(QKeyEvent& key) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus == &arrowBox_) {
        return false;
    }
    QCoreApplication::sendEvent(focus, &key);
    return true;
}

}  // namespace picking
