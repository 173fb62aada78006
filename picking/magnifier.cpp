/*
 * Composes the cells, the centre's outline and the text band into an off-screen image, then copies
 * that image to a small frameless window. Showing a new area stores it, paints the image, places
 * the window and only then asks for a repaint, so the paint event needs nothing but the finished
 * image. Cells are laid out in device pixels, while the text and the window's geometry use Qt's
 * logical ones.
 */
#include "magnifier.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "colour/copy_forms.h"
#include "platform/geometry.h"
#include "platform/qt_colour.h"

namespace picking {

using platform::kAreaRadius;
using platform::kInvalidPixel;

Magnifier::Magnifier(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                         Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
    setObjectName(QStringLiteral("Magnifier"));
    setWindowTitle(QStringLiteral("Tintovo magnifier"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The window's font and colours, for the text.
    setAttribute(Qt::WA_WindowPropagation);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt clears nothing behind the window with these two set, so paintEvent has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

MagnifierSize Magnifier::SizeFor(qreal devicePixelRatio) const {
    // The font's height is logical, the size wanted is in device pixels: 15.5 at ratio 1.5 gives
    // 23.25, rounded up to 24 so the line is not cut.
    const double line = QFontMetricsF(font()).height() * std::max<qreal>(1.0, devicePixelRatio);
    return MagnifierSizeFor(devicePixelRatio, static_cast<int>(std::ceil(line)));
}

void Magnifier::Show(const platform::PixelArea& area, colour::ColorValue picked,
                     const platform::ScreenRect& place, const MagnifierSize& size) {
    // Both are set before Paint, which reads them rather than taking arguments.
    shown_ = area;
    picked_ = picked;
    Paint(size);
    MoveTo(place);
    if (!isVisible()) {
        show();
    }
    // An unchanged place leaves the geometry alone, so the new picture needs its own repaint
    // request.
    update();
}

void Magnifier::MoveTo(const platform::ScreenRect& place) {
    // A hidden window gets its geometry again even for the same place.
    if (place != place_ || !isVisible()) {
        place_ = place;
        const qreal ratio = devicePixelRatioF();
        // Rounded up so that the window is never smaller than the picture: 101 device pixels at
        // ratio 1.5 become 68 logical ones, which span 102.
        setGeometry(QRect(platform::ToLogical({place.x, place.y}),
                          QSize(static_cast<int>(std::ceil(place.width / ratio)),
                                static_cast<int>(std::ceil(place.height / ratio)))));
    }
}

void Magnifier::Paint(const MagnifierSize& size) {
    const int side = size.Side();
    // The cells are painted in device pixels, so the image's ratio is set only
    // for the text: a painter on an image of ratio 2 would double every cell again.
    picture_ = QImage(side, size.Height(), QImage::Format_RGB32);
    picture_.fill(Qt::black);  // the frame
    // Starts right below the cells and leaves one frame's width under it; a size without a band
    // makes this rectangle empty.
    band_ = QRect(size.frame, size.frame + platform::kAreaSide * size.cell, side - 2 * size.frame,
                  size.band);
    QPainter painter(&picture_);
    // At least 1, so the chequer's two dark squares survive a tiny cell.
    const int half = std::max(1, size.cell / 2);
    for (int dy = -kAreaRadius; dy <= kAreaRadius; ++dy) {
        for (int dx = -kAreaRadius; dx <= kAreaRadius; ++dx) {
            const QRect cell(size.frame + (dx + kAreaRadius) * size.cell,
                             size.frame + (dy + kAreaRadius) * size.cell, size.cell, size.cell);
            const colour::ColorValue pixel = shown_.At(dx, dy);
            if (pixel == kInvalidPixel) {
                painter.fillRect(cell, QColor(204, 204, 204));
                painter.fillRect(QRect(cell.topLeft(), QSize(half, half)), QColor(153, 153, 153));
                painter.fillRect(QRect(cell.topLeft() + QPoint(half, half), QSize(half, half)),
                                 QColor(153, 153, 153));
            } else {
                painter.fillRect(cell, platform::ToQColor(pixel));
            }
        }
    }
    // The pixel being read, outlined on its own edge in black or white, whichever stands out.
    const colour::ColorValue centre = shown_.At(0, 0);
    const QColor colour = platform::ToQColor(centre == kInvalidPixel ? 0 : centre);
    // The weights add up to 1000, so the threshold is a brightness of 128 out of 255: pure green
    // (149685) counts as light, pure red (76245) does not.
    const bool light = colour.red() * 299 + colour.green() * 587 + colour.blue() * 114 > 128000;
    const int line = std::max(1, size.frame);
    const QRect middle(size.frame + kAreaRadius * size.cell, size.frame + kAreaRadius * size.cell,
                       size.cell, size.cell);
    const QColor outline = light ? Qt::black : Qt::white;
    painter.fillRect(QRect(middle.left(), middle.top(), middle.width(), line), outline);
    // QRect's bottom() is the last row inside, hence the + 1: rows 10 to 17 with a line of 2 start
    // at 16.
    painter.fillRect(QRect(middle.left(), middle.bottom() - line + 1, middle.width(), line),
                     outline);
    painter.fillRect(QRect(middle.left(), middle.top(), line, middle.height()), outline);
    painter.fillRect(QRect(middle.right() - line + 1, middle.top(), line, middle.height()),
                     outline);
    painter.fillRect(band_, palette().color(QPalette::Window));
    // An image takes one painter at a time, so this one ends before the text's begins.
    painter.end();

    const qreal ratio = devicePixelRatioF();
    // Set ahead of the early return, since paintEvent relies on it even when there is no text.
    picture_.setDevicePixelRatio(ratio);
    if (band_.isEmpty() || picked_ == kInvalidPixel) {
        return;
    }
    QPainter text(&picture_);
    text.setFont(font());
    text.setPen(palette().color(QPalette::WindowText));
    const QRectF logical(band_.x() / ratio, band_.y() / ratio, band_.width() / ratio,
                         band_.height() / ratio);
    text.drawText(logical, Qt::AlignCenter,
                  QString::fromStdString(colour::CopyText(picked_, colour::CopyForm::Html)));
}

void Magnifier::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // At a fractional scale the window can be a device pixel larger than the
    // picture: that edge is the frame's colour.
    painter.fillRect(rect(), Qt::black);
    // Drawn in device pixels, one to one, whatever the scale factor.
    painter.drawImage(QPointF(0, 0), picture_);
}

}  // namespace picking
