#pragma once

#include <QObject>
#include <QRect>
#include <vector>

#include "magnifier_placement.h"
#include "platform/pixel_area.h"

class QWidget;

namespace platform {
class PictureBox;
class Screen;
}  // namespace platform

namespace picking {

class Magnifier;

// The aids to a pick by dragging the arrow, on while a drag is under way:
// - a magnifier beside the pointer while it is outside the window, showing the
//   area that each tick's single read took around the pixel it read;
// - the arrow keys move the pointer by one physical pixel, ten with Shift.
// On a screen that cannot read an area they stay off and change nothing.
class DragAids final : public QObject {
    Q_OBJECT

public:
    // `arrowBox` is where the drag starts; `window` the window that holds it.
    DragAids(platform::Screen& screen, platform::PictureBox& arrowBox, QWidget& window);
    ~DragAids() override;

    void Begin();
    // After each tick's sample: shows the area that it read.
    void Follow();
    void End();

    [[nodiscard]] bool On() const { return on_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HideMagnifier();

    platform::Screen& screen_;
    platform::PictureBox& arrowBox_;
    QWidget& window_;
    Magnifier* magnifier_ = nullptr;  // owned by the window
    bool on_ = false;
    // Fixed for the length of one drag.
    PointerImage pointer_;
    MagnifierSize size_;
    std::vector<platform::ScreenRect> monitors_;
    platform::ScreenRect windowRect_;
    platform::ScreenRect place_;  // where the magnifier is
};

}  // namespace picking
