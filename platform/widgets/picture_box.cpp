#include "picture_box.h"

#include <QMouseEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cmath>

#include "platform/qt_colour.h"
#include "sunken_border.h"

namespace platform {

PictureBox::PictureBox(QWidget* parent)
    : QFrame(parent), backColor_(FromQColor(palette().color(QPalette::Button))) {
    // The two-pixel sunken border of a classic picture box; drawing happens inside it.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel is painted in paintEvent, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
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

void PictureBox::SetMouseIcon(const QPixmap& picture, QPoint hotSpot) {
    mouseIcon_ = picture;
    mouseIconHotSpot_ = hotSpot;
    pointerRatio_ = 0.0;
}

QCursor PictureBox::MouseIcon(qreal devicePixelRatio) const {
    if (devicePixelRatio == 1.0) {
        return QCursor(mouseIcon_, mouseIconHotSpot_.x(), mouseIconHotSpot_.y());
    }
    // Qt 6.4's X backend scales a cursor picture at some ratios and not at
    // others, but never its hot spot, so the tip and the point that is sampled
    // drift apart. Scaled here to device pixels (nearest neighbour keeps the
    // pixel art crisp), the picture goes to the server as it is, with a hot
    // spot on the device pixel where the picture's hot spot pixel begins.
    const QImage source = mouseIcon_.toImage();
    const QSize size = (QSizeF(source.size()) * devicePixelRatio).toSize();
    QImage scaled(size, source.format());
    for (int y = 0; y < size.height(); ++y) {
        const int sourceY = static_cast<int>((y + 0.5) / devicePixelRatio);
        for (int x = 0; x < size.width(); ++x) {
            const int sourceX = static_cast<int>((x + 0.5) / devicePixelRatio);
            scaled.setPixel(x, y,
                            source.pixel(std::min(sourceX, source.width() - 1),
                                         std::min(sourceY, source.height() - 1)));
        }
    }
    QPixmap picture = QPixmap::fromImage(scaled);
    picture.setDevicePixelRatio(devicePixelRatio);
    auto deviceHot = [devicePixelRatio](int logical) {
        return static_cast<int>(std::ceil(logical * devicePixelRatio - 0.5));
    };
    return QCursor(picture, deviceHot(mouseIconHotSpot_.x()), deviceHot(mouseIconHotSpot_.y()));
}

void PictureBox::UseCustomPointer(bool custom) {
    if (custom) {
        if (pointerRatio_ != devicePixelRatioF()) {
            pointerRatio_ = devicePixelRatioF();
            pointer_ = MouseIcon(pointerRatio_);
        }
        setCursor(pointer_);
    } else {
        unsetCursor();
    }
}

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
    QImage cells(device, QImage::Format_RGB32);
    cells.setDevicePixelRatio(ratio);
    cells.fill(0);
    if (!backing_.isNull()) {
        QPainter(&image).drawImage(QPointF(0, 0), backing_);
        QPainter(&cells).drawImage(QPointF(0, 0), cells_);
    }
    backing_ = std::move(image);
    cells_ = std::move(cells);
}

PictureBox::BackingCanvas::BackingCanvas(PictureBox& box) : box_(box) {
    box.EnsureBackingImage();
    size_ = {static_cast<float>(box.contentsRect().width()),
             static_cast<float>(box.contentsRect().height())};
    painter_.begin(&box.backing_);
    cellPainter_.begin(&box.cells_);
}

void PictureBox::BackingCanvas::FillRectangle(colour::Point from, colour::Point to,
                                              colour::ColorValue colour) {
    const QRectF rectangle(QPointF(from.x, from.y), QPointF(to.x, to.y));
    painter_.fillRect(rectangle, ToQColor(colour));
    // The same rectangle in the same painter arithmetic covers the same pixels.
    cellPainter_.fillRect(rectangle, QColor::fromRgb(box_.nextCell_));
    box_.nextCell_ = (box_.nextCell_ + 1) & 0xFFFFFF;
    if (box_.nextCell_ == 0) {
        box_.nextCell_ = 1;
    }
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame style gives the border its width; its lines are drawn here.
    DrawSunkenBorder(painter, rect(), palette());
    const QRect inside = contentsRect();
    painter.setClipRect(inside);
    painter.fillRect(inside, ToQColor(backColor_));
    if (!picture_.isNull()) {
        painter.drawPixmap(inside.topLeft(), picture_);
    }
    if (!backing_.isNull()) {
        painter.drawImage(inside.topLeft(), backing_);
    }
    if (hasFocus()) {
        // The style's focus frame, kept to the border: what the box shows
        // inside, which a pick may read off the screen, never changes with focus.
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(inside)));
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

bool PictureBox::Inside(const QMouseEvent& event) const {
    return contentsRect().contains(event.position().toPoint());
}

QRgb PictureBox::CellAt(const QImage& cells, QPointF at) const {
    const QPointF inside = (at - QPointF(contentsRect().topLeft())) * cells.devicePixelRatio();
    const QPoint pixel(static_cast<int>(std::floor(inside.x())),
                       static_cast<int>(std::floor(inside.y())));
    return cells.valid(pixel) ? cells.pixel(pixel) & 0xFFFFFF : 0;
}

// The box's events come from its drawable area: a press on the sunken border
// starts nothing. Once a press inside has captured the mouse, every press and
// release until the last button is up belongs to the box, wherever it happens.
void PictureBox::Press(const QMouseEvent& event, bool repeat) {
    if (!captured_ && !Inside(event)) {
        return;
    }
    captured_ = true;
    // A click needs the left button pressed here and released here with no other button down.
    const bool leftAlone = event.button() == Qt::LeftButton && event.buttons() == Qt::LeftButton;
    const bool sameCell = CellAt(pressCells_, pressAt_) == CellAt(pressCells_, event.position());
    clickArmed_ = leftAlone && !(repeat && sameCell);
    // The painting as it is now: handlers of this press may repaint the box.
    pressCells_ = cells_;
    pressAt_ = event.position();
    emit MouseDown(event.button());
}

void PictureBox::mousePressEvent(QMouseEvent* event) { Press(*event, false); }

// Qt turns a quick second press into a double-click alone, with no press.
void PictureBox::mouseDoubleClickEvent(QMouseEvent* event) { Press(*event, true); }

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    if (!captured_) {
        return;
    }
    const bool click = clickArmed_ && event->button() == Qt::LeftButton &&
                       event->buttons() == Qt::NoButton && Inside(*event);
    if (event->buttons() == Qt::NoButton) {
        clickArmed_ = false;
        captured_ = false;
    }
    emit MouseUp(event->button());
    if (click) {
        emit Click();
    }
}

}  // namespace platform
