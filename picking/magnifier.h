#pragma once

#include <QImage>
#include <QWidget>

#include "colour/colour_value.h"
#include "magnifier_placement.h"
#include "platform/pixel_area.h"

namespace picking {

// A small window beside the pointer that shows the pixels around the one being
// read, each as a square cell, with the centre outlined, and under the cells
// the picked colour as #RRGGBB in the window's font and colours; pixels off the
// screen show as an empty (chequered) cell. It takes no focus and no input and
// has no taskbar entry, so the drag goes on as if it were not there.
class Magnifier final : public QWidget {
    Q_OBJECT

public:
    explicit Magnifier(QWidget* owner);

    // Its size at a device pixel ratio, with room for a line of the text.
    [[nodiscard]] MagnifierSize SizeFor(qreal devicePixelRatio) const;
    // Shows `area` and the text of `picked` in `place`, in X's root pixels.
    void Show(const platform::PixelArea& area, colour::ColorValue picked,
              const platform::ScreenRect& place, const MagnifierSize& size);
    // Moves it to `place` as it is, showing what it showed.
    void MoveTo(const platform::ScreenRect& place);
    [[nodiscard]] const platform::PixelArea& Shown() const { return shown_; }
    [[nodiscard]] colour::ColorValue ShownColour() const { return picked_; }
    // The picture in device pixels, as it is painted.
    [[nodiscard]] const QImage& Picture() const { return picture_; }
    // Where the text's band lies in the picture, in device pixels.
    [[nodiscard]] QRect Band() const { return band_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Paint(const MagnifierSize& size);

    platform::PixelArea shown_ = platform::PixelArea::Unread({});
    colour::ColorValue picked_ = platform::kInvalidPixel;
    QImage picture_;
    QRect band_;
    platform::ScreenRect place_;
};

}  // namespace picking
