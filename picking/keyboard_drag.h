#pragma once

#include <QObject>

namespace platform {
class PictureBox;
class Screen;
}  // namespace platform

namespace picking {

// Picking without a mouse. With the arrow box focused, Space or Return lifts
// the arrow as a press on it does (Lift), after putting the pointer on the
// box's centre unless it is over the box already. No button holds that drag,
// so it holds the pointer itself, and the keyboard, until Space or Return
// again drops it as a release does (Drop). The arrow keys nudge the pointer as
// in any drag (DragAids), and the mouse may move it too. While it goes on,
// Space or Return ends it whichever of our windows or controls the key reaches.
// The X server drops the grabs when our window stops being shown (the window
// manager dies and the window is put back on the root, or it is minimised):
// such a drag cannot go on, and ends as a cancel (Lost), since no pixel has
// been chosen. During a drag that a button holds, Space and Return do what
// they would without the drag: only the release ends it.
class KeyboardDrag final : public QObject {
    Q_OBJECT

public:
    // Filters the keys of `arrowBox`; made after the drag aids, so that it sees
    // the keys first.
    KeyboardDrag(platform::Screen& screen, platform::PictureBox& arrowBox);

    // A drag begins (a press or Lift) or ends (a drop).
    void DragBegan() { dragging_ = true; }
    void DragEnded();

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
    void PutPointerOnTheBox();
    void Hold(bool on);

    platform::Screen& screen_;
    platform::PictureBox& arrowBox_;
    bool dragging_ = false;
    bool holding_ = false;
};

}  // namespace picking
