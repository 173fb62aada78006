#pragma once

#include <QImage>
#include <QWidget>

#include "magnifier_placement.h"
#include "platform/pixel_area.h"

namespace picking {

// A small window beside the pointer that shows the pixels around the one being
// read, each as a square cell, with the centre outlined; pixels off the screen
// show as an empty (chequered) cell. It takes no focus and no input and has no
// taskbar entry, so the drag goes on as if it were not there.
class Magnifier final : public QWidget {
    Q_OBJECT

public:
    explicit Magnifier(QWidget* owner);

    // Shows `area` in the physical rectangle `place` of the screen.
    void Show(const platform::PixelArea& area, const platform::ScreenRect& place,
              const MagnifierSize& size);
    [[nodiscard]] const platform::PixelArea& Shown() const { return shown_; }
    // The enlarged picture in device pixels, as it is painted.
    [[nodiscard]] const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Paint(const MagnifierSize& size);

    platform::PixelArea shown_ = platform::PixelArea::Unread({});
    QImage picture_;
    platform::ScreenRect place_;
};

}  // namespace picking
