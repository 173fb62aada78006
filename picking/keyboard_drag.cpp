#include "keyboard_drag.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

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

KeyboardDrag::KeyboardDrag(platform::Screen& screen, platform::PictureBox& arrowBox)
    : screen_(screen), arrowBox_(arrowBox) {
    arrowBox_.installEventFilter(this);
}

void KeyboardDrag::DragEnded() {
    dragging_ = false;
    if (holding_) {
        Hold(false);
        arrowBox_.releaseMouse();
        arrowBox_.releaseKeyboard();
        QGuiApplication::restoreOverrideCursor();
    }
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
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!IsPickKey(key)) {
        return false;
    }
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
    if (dragging_ || watched != &arrowBox_ || arrowBox_.window()->focusWidget() != &arrowBox_) {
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

}  // namespace picking
