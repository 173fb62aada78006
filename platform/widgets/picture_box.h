#pragma once

#include <QCursor>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "colour/canvas.h"
#include "colour/colour_value.h"

namespace platform {

// A sunken box with a background colour, an optional picture at its top-left
// corner, a persistent backing image that painters draw on, and its own mouse
// pointer. Raises MouseDown and MouseUp for every button, and Click when the
// left button alone is pressed and released over its drawable area, inside
// the border. A press on the border raises nothing.
//
// Each rectangle a painter fills is a cell of the box. Every press raises
// MouseDown, the second press of a double-click too; that second press is a
// Click as well only if it lands in another cell than the first did, in the
// painting the box showed at the first press: quick clicks on two shades are
// two clicks, a double-click on one shade is one.
class PictureBox final : public QFrame {
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent);

    [[nodiscard]] colour::ColorValue BackColor() const { return backColor_; }
    void SetBackColor(colour::ColorValue colour);

    void SetPicture(const QPixmap& picture);
    void ClearPicture();
    [[nodiscard]] bool HasPicture() const { return !picture_.isNull(); }

    // The custom pointer, a picture and its hot spot in the picture's pixels, is
    // remembered but shown only while UseCustomPointer(true).
    void SetMouseIcon(const QPixmap& picture, QPoint hotSpot);
    void UseCustomPointer(bool custom);
    // The custom pointer as the X server gets it for a device pixel ratio.
    [[nodiscard]] QCursor MouseIcon(qreal devicePixelRatio) const;

    // Runs `paint` with a canvas over the backing image (logical pixels of the
    // drawable area) and schedules a repaint, so the box shows it next time the
    // toolkit paints.
    template <class Paint>
    void Draw(Paint&& paint) {
        BackingCanvas canvas(*this);
        paint(static_cast<colour::Canvas&>(canvas));
        update();
    }

    // Shows the backing image now instead of at the next repaint.
    void Refresh() { repaint(); }

    [[nodiscard]] const QImage& BackingImage() const { return backing_; }

signals:
    void MouseDown(Qt::MouseButton button);
    void MouseUp(Qt::MouseButton button);
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class BackingCanvas final : public colour::Canvas {
    public:
        explicit BackingCanvas(PictureBox& box);
        [[nodiscard]] colour::Size DrawableSize() const override { return size_; }
        void FillRectangle(colour::Point from, colour::Point to,
                           colour::ColorValue colour) override;

    private:
        QPainter painter_;
        QPainter cellPainter_;
        PictureBox& box_;
        colour::Size size_;
    };

    void EnsureBackingImage();
    [[nodiscard]] bool Inside(const QMouseEvent& event) const;
    // A press, or the second press of a double-click (`repeat`).
    void Press(const QMouseEvent& event, bool repeat);
    // The cell under `at` (widget pixels) in `cells`; 0 where nothing was filled.
    [[nodiscard]] QRgb CellAt(const QImage& cells, QPointF at) const;

    colour::ColorValue backColor_;
    QPixmap picture_;
    QImage backing_;
    // Beside the backing image, pixel for pixel: which fill painted each pixel.
    QImage cells_;
    QRgb nextCell_ = 1;
    // The cells shown at the last press, and where it was.
    QImage pressCells_;
    QPointF pressAt_;
    QPixmap mouseIcon_;
    QPoint mouseIconHotSpot_;
    QCursor pointer_;  // MouseIcon at pointerRatio_, kept so each drag reuses one X cursor
    qreal pointerRatio_ = 0.0;
    bool captured_ = false;  // from a press inside until the last button is released
    bool clickArmed_ = false;
};

}  // namespace platform
