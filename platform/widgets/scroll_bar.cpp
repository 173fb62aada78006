#include "scroll_bar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>

namespace platform {

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setRange(0, 255);
    setSingleStep(1);
    setPageStep(10);
    // Qt's scroll bars skip the Tab chain by default; these sliders are part of it.
    setFocusPolicy(Qt::StrongFocus);

    // While tracking, a drag step emits sliderMoved and then valueChanged with
    // the thumb still down; the release emits only sliderReleased.
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        if (isSliderDown()) {
            emit Scroll();
        } else {
            emit Change();
        }
    });
    // The end of a thumb drag is a change only if the drag moved the value:
    // touching a thumb and letting go runs nothing.
    connect(this, &QAbstractSlider::sliderPressed, this, [this] { pressedValue_ = value(); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        if (value() != pressedValue_) {
            emit Change();
        }
    });
}

void ScrollBar::keyPressEvent(QKeyEvent* event) {
    // Qt's scroll bars invert their controls, which turns Right into a step down.
    switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
            triggerAction(SliderSingleStepAdd);
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            triggerAction(SliderSingleStepSub);
            break;
        case Qt::Key_PageDown:
            triggerAction(SliderPageStepAdd);
            break;
        case Qt::Key_PageUp:
            triggerAction(SliderPageStepSub);
            break;
        case Qt::Key_Home:
            triggerAction(SliderToMinimum);
            break;
        case Qt::Key_End:
            triggerAction(SliderToMaximum);
            break;
        default:
            QScrollBar::keyPressEvent(event);
    }
}

// Some styles (Fusion) show no focus on a scroll bar at all. The frame goes
// where Qt's classic styles put it, inside the thumb, so a style that draws it
// itself draws the same frame twice.
void ScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QStyleOptionSlider bar;
    initStyleOption(&bar);
    const QRect thumb =
        style()->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, this);
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(bar);
    focus.rect = QRect(thumb.x() + 2, thumb.y() + 2, thumb.width() - 5, thumb.height() - 5);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

}  // namespace platform
