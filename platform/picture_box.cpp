/*
 * Paints a framed box in layers, each over the last: back colour, picture, then a backing image
 * that keeps what was drawn through a BackingCanvas. The setters change one layer and schedule a
 * repaint, while the canvas draws into the backing image, which paintEvent later copies to the
 * widget. Mouse presses and releases are passed on as signals, and a press and release that belong
 * together also give a Click.
 */
#include "picture_box.h"

#include <QMouseEvent>
#include <QPalette>

#include "accessible_role.h"
#include "qt_colour.h"

namespace platform {

PictureBox::PictureBox(QWidget* parent)
    : QFrame(parent), backColor_(FromQColor(palette().color(QPalette::Button))) {
    // The two-pixel sunken border of a classic picture box; drawing happens inside it.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel is painted in paintEvent, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetAccessibleRole(staticMetaObject.className(), QAccessible::Graphic);
}

void PictureBox::SetBackColor(colour::ColorValue colour) {
    backColor_ = colour;
    update();
}

void PictureBox::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void PictureBox::ClearPicture() {
    picture_ = QPixmap();
    update();
}

void PictureBox::UseCustomPointer(bool custom) {
    if (custom) {
        setCursor(mouseIcon_);
    } else {
        unsetCursor();
    }
}

// Makes the backing image match the contents in device pixels: 100 x 50 at ratio 1.5 needs 150 x
// 75. A matching image is left as it is, drawing included.
void PictureBox::EnsureBackingImage() {
    const QSize logical = contentsRect().size();
    const qreal ratio = devicePixelRatioF();
    const QSize device = (QSizeF(logical) * ratio).toSize();
    if (backing_.size() == device && backing_.devicePixelRatio() == ratio) {
        return;
    }
    // Transparent until painted, so an unpainted box shows its background.
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    if (!backing_.isNull()) {
        QPainter keep(&image);
        // The old drawing stays at the top left when the size changes; what no longer fits is cut
        // off.
        keep.drawImage(QPointF(0, 0), backing_);
    }
    backing_ = std::move(image);
}

PictureBox::BackingCanvas::BackingCanvas(PictureBox& box) {
    box.EnsureBackingImage();
    size_ = {static_cast<float>(box.contentsRect().width()),
             static_cast<float>(box.contentsRect().height())};
    // The painter works on backing_ itself, so the image has to be replaced, if at all, before
    // this.
    painter_.begin(&box.backing_);
}

void PictureBox::BackingCanvas::FillRectangle(colour::Point from, colour::Point to,
                                              colour::ColorValue colour) {
    painter_.fillRect(QRectF(QPointF(from.x, from.y), QPointF(to.x, to.y)), ToQColor(colour));
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect inside = contentsRect();
    // Keeps a picture larger than the contents from painting over the frame, which QFrame has
    // already drawn.
    painter.setClipRect(inside);
    painter.fillRect(inside, ToQColor(backColor_));
    if (!picture_.isNull()) {
        painter.drawPixmap(inside.topLeft(), picture_);
    }
    if (!backing_.isNull()) {
        painter.drawImage(inside.topLeft(), backing_);
    }
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    // A click needs the left button pressed here and released here with no other button down.
    clickArmed_ = event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton;
    emit MouseDown(event->button());
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    // Decided before the flag is cleared below. Pressing a second button while the left is down
    // disarms the click, so releasing both in either order gives none.
    const bool click = clickArmed_ && event->button() == Qt::LeftButton &&
                       event->buttons() == Qt::NoButton && rect().contains(event->position().toPoint());
    if (event->buttons() == Qt::NoButton) {
        clickArmed_ = false;
    }
    // MouseUp goes out before Click, so a listener to both sees the release first.
    emit MouseUp(event->button());
    if (click) {
        emit Click();
    }
}

}  // namespace platform
