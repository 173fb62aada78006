#pragma once

#include <QObject>

class QKeyEvent;

namespace platform {
class PictureBox;
class Screen;
}  // namespace platform

namespace picking {

class DragAids;
class DragFlag;

// The arrow's keys, before and during a drag, in one filter, so that the order
// in which they are taken is the order of its code:
// 1. Space or Return (alone or with Shift) picks without a mouse. With the
//    arrow box focused, it lifts the arrow as a press on it does (Lift), after
//    putting the pointer on the box's centre unless it is over the box
//    already. No button holds that drag, so it holds the pointer itself, and
//    the keyboard, until Space or Return again drops it as a release does
//    (Drop), whichever of our windows or controls the key reaches. During a
//    drag that a button holds, they do what they would without the drag: only
//    the release ends it.
// 2. While the drag aids are on, the arrow keys move the pointer by one of
//    X's root pixels (on XWayland a logical one, two of an output's own at
//    scale 2), ten with Shift, and the mouse may move it too.
// 3. While the drag aids are on, the keys go to the arrow for the drag's
//    length, wherever the pointer is and whichever window the desktop's focus
//    policy would give them to; every other key goes on to the focused control.
// The X server drops the grabs when our window stops being shown (the window
// manager dies and the window is put back on the root, or it is minimised):
// a drag that the keys hold cannot go on, and ends as a cancel (Lost), since
// no pixel has been chosen.
class KeyboardDrag final : public QObject {
    Q_OBJECT

public:
    // Filters the keys of `arrowBox` while `drag` says whether a drag is under
    // way and `aids` whether its aids are on.
    KeyboardDrag(platform::Screen& screen, platform::PictureBox& arrowBox, const DragFlag& drag,
                 const DragAids& aids);

    // A drag begins, or a further press repeats its start, after the aids have.
    void Begin();
    // The drag has ended: the grabs go.
    void End();

    // While a drag that the keys began goes on: no button is meant to be held.
    [[nodiscard]] bool Holding() const { return holding_; }

signals:
    void Lift();
    void Drop();
    // The grabs of a drag that the keys hold are gone: it ends with nothing picked.
    void Lost();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Each step of the filter; true when it took the key.
    [[nodiscard]] bool LiftOrDrop(const QObject* watched, const QKeyEvent& key);
    [[nodiscard]] bool Nudge(const QKeyEvent& key);
    [[nodiscard]] bool PassOn(QKeyEvent& key);
    void PutPointerOnTheBox();
    void Hold(bool on);

    platform::Screen& screen_;
    platform::PictureBox& arrowBox_;
    const DragFlag& drag_;
    const DragAids& aids_;
    bool holding_ = false;
};

}  // namespace picking
